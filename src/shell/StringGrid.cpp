#include "shell/StringGrid.h"

#include <algorithm>

#include <QHeaderView>

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setDefaultRowHeight(20);

    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { Restyle(first, last, 0, columnCount() - 1); });
    connect(model(), &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) { Restyle(0, rowCount() - 1, first, last); });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int, int) { emit DblClick(); });
    // The selected row is never a fixed one: a click or a key that lands on a header cell leaves
    // the selection where it was, so a handler never takes the header row for a data row.
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int prevRow, int prevCol) {
                if (row >= 0 && col >= 0 && isFixed(col, row)) {
                    if (prevRow >= 0 && prevCol >= 0 && !isFixed(prevCol, prevRow)) {
                        setCurrentCell(prevRow, prevCol);
                    } else {
                        setCurrentItem(nullptr);
                    }
                }
            });
}

QString StringGrid::cell(int col, int row) const {
    const QTableWidgetItem* it = (row >= 0 && col >= 0) ? item(row, col) : nullptr;
    return it ? it->text() : QString();
}

void StringGrid::setCell(int col, int row, const QString& text) {
    if (row < 0 || col < 0) {
        return;
    }
    ItemFor(col, row)->setText(text);
}

std::string StringGrid::cellText(int col, int row) const {
    return cell(col, row).toStdString();
}

void StringGrid::setCellText(int col, int row, std::string_view utf8) {
    if (row < 0 || col < 0) {
        return;
    }
    const auto size = static_cast<qsizetype>(utf8.size());
    // The views rewrite every cell at each resource tick; most cells read as before, and most are
    // ASCII (numbers, costs, times), which compare in place far cheaper than a conversion does.
    QTableWidgetItem* it = item(row, col);
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; });
    if (it != nullptr && ascii && it->text() == QLatin1StringView(utf8.data(), size)) {
        return;
    }
    const QString text = QString::fromUtf8(utf8.data(), size);
    if (it != nullptr) {
        it->setText(text);
    } else {
        setCell(col, row, text);
    }
}

QTableWidgetItem* StringGrid::ItemFor(int col, int row) {
    if (row >= rowCount()) {
        setRowCount(row + 1);
    }
    if (col >= columnCount()) {
        setColumnCount(col + 1);
    }
    QTableWidgetItem* it = item(row, col);
    if (it == nullptr) {
        it = new QTableWidgetItem();
        StyleCell(it, col, row);
        setItem(row, col, it);
    }
    return it;
}

void StringGrid::StyleCell(QTableWidgetItem* it, int col, int row) const {
    if (isFixed(col, row)) {
        it->setFlags(Qt::ItemIsEnabled);
        it->setBackground(palette().button());
        it->setForeground(palette().buttonText());
    } else {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (cellsEditable) {
            flags |= Qt::ItemIsEditable;
        }
        it->setFlags(flags);
        it->setData(Qt::BackgroundRole, QVariant());
        it->setData(Qt::ForegroundRole, QVariant());
    }
}

void StringGrid::RestyleAll() {
    Restyle(0, rowCount() - 1, 0, columnCount() - 1);
}

void StringGrid::Restyle(int firstRow, int lastRow, int firstCol, int lastCol) {
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            QTableWidgetItem* it = item(row, col);
            if (it == nullptr && isFixed(col, row)) {
                it = new QTableWidgetItem();
                setItem(row, col, it);
            }
            if (it != nullptr) {
                StyleCell(it, col, row);
            }
        }
    }
}

void StringGrid::setFixedRows(int count) {
    fixedRowCount = count < 0 ? 0 : count;
    RestyleAll();
}

void StringGrid::setFixedCols(int count) {
    fixedColCount = count < 0 ? 0 : count;
    RestyleAll();
}

void StringGrid::setEditable(bool on) {
    cellsEditable = on;
    // Double clicks belong to the grid's handler, so they never open the editor.
    setEditTriggers(on ? (QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed)
                       : QAbstractItemView::NoEditTriggers);
    RestyleAll();
}

int StringGrid::defaultColWidth() const {
    return horizontalHeader()->defaultSectionSize();
}

void StringGrid::setDefaultColWidth(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
}

int StringGrid::defaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void StringGrid::setDefaultRowHeight(int height) {
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

void StringGrid::setSelectedRow(int row) {
    if (row < fixedRowCount || row >= rowCount()) {
        return;
    }
    int col = currentColumn();
    if (col < fixedColCount || col >= columnCount()) {
        col = fixedColCount < columnCount() ? fixedColCount : 0;
    }
    setCurrentCell(row, col);
}
