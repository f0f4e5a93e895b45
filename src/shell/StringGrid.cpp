#include "shell/StringGrid.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTextDocument>
#include <QToolTip>

namespace velmo::shell {

int StringGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : BodyRows();
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : BodyCols();
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return text(index.column() + fixedColCount, index.row() + fixedRowCount);
}

bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) {
        return false;
    }
    setText(index.column() + fixedColCount, index.row() + fixedRowCount, value.toString());
    return true;
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cellsEditable) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) {
        return {};
    }
    // A grid has one fixed row and at most one fixed column; more are joined, so none is lost.
    QStringList parts;
    if (orientation == Qt::Horizontal) {
        const int col = section + fixedColCount;
        for (int row = 0; row < fixedRowCount && has(col, row); ++row) {
            parts.append(text(col, row));
        }
        return parts.join(QLatin1Char('\n'));
    }
    const int row = section + fixedRowCount;
    for (int col = 0; col < fixedColCount && has(col, row); ++col) {
        parts.append(text(col, row));
    }
    return parts.join(QLatin1Char(' '));
}

void StringGridModel::setSource(CellSource from) {
    beginResetModel();
    source = std::move(from);
    std::vector<QString>().swap(texts);
    if (!sourced()) {
        texts.resize(static_cast<size_t>(rowTotal) * colTotal);
    }
    endResetModel();
}

void StringGridModel::SourceChanged(const QModelIndex& keep) {
    const auto changed = [this](int top, int left, int bottom, int right) {
        if (top <= bottom && left <= right) {
            emit dataChanged(index(top, left), index(bottom, right), {Qt::DisplayRole, Qt::EditRole});
        }
    };
    const int rows = BodyRows();
    const int cols = BodyCols();
    if (!keep.isValid() || keep.row() >= rows || keep.column() >= cols) {
        changed(0, 0, rows - 1, cols - 1);
    } else {
        // A view gives an open editor the model's text anew when its cell is announced: the cell
        // being typed into is left out, so the typing goes on.
        const int row = keep.row();
        const int col = keep.column();
        changed(0, 0, row - 1, cols - 1);
        changed(row, 0, row, col - 1);
        changed(row, col + 1, row, cols - 1);
        changed(row + 1, 0, rows - 1, cols - 1);
    }
    HeadersChanged();
}

void StringGridModel::setText(int col, int row, const QString& value) {
    if (col < 0 || row < 0) {
        return;
    }
    if (!has(col, row)) {
        resize(std::max(colTotal, col + 1), std::max(rowTotal, row + 1));
    }
    if (sourced()) {
        if (source.text(col, row) == value) {
            return;
        }
        if (source.write) {
            source.write(col, row, value);
        }
    } else {
        QString& slot = texts[Slot(col, row)];
        if (slot == value) {
            return;
        }
        slot = value;
    }
    CellChanged(col, row);
    if (onChanged) {
        onChanged(col, row);
    }
}

void StringGridModel::CellChanged(int col, int row) {
    const bool fixedRow = row < fixedRowCount;
    const bool fixedCol = col < fixedColCount;
    if (fixedRow && fixedCol) {
        return;  // the corner belongs to the grid widget, which repaints it
    }
    if (fixedRow) {
        emit headerDataChanged(Qt::Horizontal, col - fixedColCount, col - fixedColCount);
    } else if (fixedCol) {
        emit headerDataChanged(Qt::Vertical, row - fixedRowCount, row - fixedRowCount);
    } else {
        const QModelIndex at = index(row - fixedRowCount, col - fixedColCount);
        emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
    }
}

void StringGridModel::HeadersChanged() {
    if (BodyCols() > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, BodyCols() - 1);
    }
    if (BodyRows() > 0) {
        emit headerDataChanged(Qt::Vertical, 0, BodyRows() - 1);
    }
}

void StringGridModel::Reshape(Qt::Orientation along, int before, int after,
                              const std::function<void()>& change) {
    const bool columns = along == Qt::Horizontal;
    if (after > before) {
        columns ? beginInsertColumns(QModelIndex(), before, after - 1)
                : beginInsertRows(QModelIndex(), before, after - 1);
    } else if (after < before) {
        columns ? beginRemoveColumns(QModelIndex(), after, before - 1)
                : beginRemoveRows(QModelIndex(), after, before - 1);
    }
    change();
    if (after > before) {
        columns ? endInsertColumns() : endInsertRows();
    } else if (after < before) {
        columns ? endRemoveColumns() : endRemoveRows();
    }
}

void StringGridModel::resize(int cols, int rows) {
    cols = std::max(cols, 0);
    rows = std::max(rows, 0);
    // Which fixed cells exist changes the header texts, not only the body.
    const bool fixedCellsChange = std::min(rows, fixedRowCount) != std::min(rowTotal, fixedRowCount) ||
                                  std::min(cols, fixedColCount) != std::min(colTotal, fixedColCount);
    if (cols != colTotal) {
        Reshape(Qt::Horizontal, BodyCols(), std::max(cols - fixedColCount, 0), [&] {
            if (sourced()) {
                colTotal = cols;
                return;
            }
            std::vector<QString> reshaped(static_cast<size_t>(rowTotal) * cols);
            const int kept = std::min(cols, colTotal);
            for (int row = 0; row < rowTotal; ++row) {
                for (int col = 0; col < kept; ++col) {
                    reshaped[static_cast<size_t>(row) * cols + col] = std::move(texts[Slot(col, row)]);
                }
            }
            texts.swap(reshaped);
            colTotal = cols;
        });
    }
    if (rows != rowTotal) {
        Reshape(Qt::Vertical, BodyRows(), std::max(rows - fixedRowCount, 0), [&] {
            if (!sourced()) {
                texts.resize(static_cast<size_t>(rows) * colTotal);
            }
            rowTotal = rows;
        });
    }
    if (fixedCellsChange) {
        HeadersChanged();
    }
}

void StringGridModel::removeCellRow(int row) {
    if (row < 0 || row >= rowTotal) {
        return;
    }
    const auto removeTexts = [this, row] {
        if (!sourced()) {
            const auto first = texts.begin() + static_cast<std::ptrdiff_t>(Slot(0, row));
            texts.erase(first, first + colTotal);
        }
        --rowTotal;
    };
    if (row < fixedRowCount) {
        // A header row goes: the first body row becomes a header, so everything moves.
        beginResetModel();
        removeTexts();
        endResetModel();
        return;
    }
    beginRemoveRows(QModelIndex(), row - fixedRowCount, row - fixedRowCount);
    removeTexts();
    endRemoveRows();
}

void StringGridModel::setFixed(int rows, int cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    if (rows == fixedRowCount && cols == fixedColCount) {
        return;
    }
    beginResetModel();
    fixedRowCount = rows;
    fixedColCount = cols;
    endResetModel();
}

void StringGridModel::setEditable(bool on) {
    cellsEditable = on;
}

QModelIndex StringGridModel::indexOfCell(int col, int row) const {
    if (!has(col, row) || row < fixedRowCount || col < fixedColCount) {
        return {};
    }
    return index(row - fixedRowCount, col - fixedColCount);
}

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), cells(new StringGridModel(this)) {
    setModel(cells);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        // The headers are the fixed cells: a click on one selects nothing, as a click on a fixed
        // cell never did, so a handler never takes a header for a data row.
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        connect(header, &QHeaderView::sectionDoubleClicked, this, [this](int) { emit DblClick(); });
        // A header cut short shows its whole text as a tooltip, as a cut cell does.
        header->viewport()->installEventFilter(this);
    }
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setDefaultRowHeight(20);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { emit DblClick(); });
    cells->onChanged = [this](int col, int row) { emit CellChanged(col, row); };
    FollowCurrentRow();

    // The corner shows cell (0, 0), the name of the fixed column, which QTableView has no text for.
    corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (corner != nullptr) {
        corner->installEventFilter(this);
    }
    ShowHeaders();
}

void StringGrid::FollowCurrentRow() {
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { emit CurrentRowChanged(selectedRow()); });
}

void StringGrid::ShowModel(QAbstractItemModel* rows) {
    // A new model brings a new selection model; the old one is the grid's to delete.
    QItemSelectionModel* before = selectionModel();
    shownModel = rows;
    setModel(rows);
    delete before;
    FollowCurrentRow();
    setEditable(false);
    WatchTexts(rows);
    ShowHeaders();
    textsMeasured = false;
    ColumnsStale();
}

int StringGrid::rowCount() const {
    return showsModel() ? shownModel->rowCount() + 1 : cells->rows();
}

int StringGrid::colCount() const {
    return showsModel() ? shownModel->columnCount() : cells->cols();
}

QString StringGrid::Text(int col, int row) const {
    if (!showsModel()) {
        return cells->text(col, row);
    }
    const QVariant text = row == 0 ? shownModel->headerData(col, Qt::Horizontal, Qt::DisplayRole)
                                   : shownModel->data(shownModel->index(row - 1, col), Qt::DisplayRole);
    return text.toString();
}

QModelIndex StringGrid::cellIndex(int col, int row) const {
    if (!showsModel()) {
        return cells->indexOfCell(col, row);
    }
    return Has(col, row) && row >= 1 ? shownModel->index(row - 1, col) : QModelIndex();
}

QString StringGrid::cell(int col, int row) const {
    return Has(col, row) ? Text(col, row) : QString();
}

void StringGrid::setCell(int col, int row, const QString& text) {
    if (showsModel()) {
        return;
    }
    cells->setText(col, row, text);
    if (col == 0 && row == 0) {
        ShowCorner();
    }
}

std::string StringGrid::cellText(int col, int row) const {
    return cell(col, row).toStdString();
}

namespace {

bool Continues(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Whether a cell certainly holds what QString::fromUtf8 makes of these bytes, decided in one pass
// without a conversion. Sequences of four bytes and broken ones answer false: the caller converts
// them and the comparison of the converted text decides.
bool Holds(const QString& held, std::string_view utf8) {
    const QChar* chars = held.constData();
    const qsizetype length = held.size();
    qsizetype at = 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (size_t i = 0; i < utf8.size(); ++at) {
        const unsigned lead = byte(i);
        char16_t c = 0;
        if (lead < 0x80) {
            c = static_cast<char16_t>(lead);
            i += 1;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < utf8.size() && Continues(byte(i + 1))) {
            c = static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F));
            if (c < 0x80) {
                return false;  // overlong
            }
            i += 2;
        } else if ((lead & 0xF0) == 0xE0 && i + 2 < utf8.size() && Continues(byte(i + 1)) &&
                   Continues(byte(i + 2))) {
            c = static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                      (byte(i + 2) & 0x3F));
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
                return false;  // overlong or a lone surrogate
            }
            i += 3;
        } else {
            return false;
        }
        if (at >= length || chars[at].unicode() != c) {
            return false;
        }
    }
    return at == length;
}

}  // namespace

void StringGrid::setCellText(int col, int row, std::string_view utf8) {
    // A program that writes a whole grid again mostly writes what the cells hold already: those
    // cost one comparison and no conversion.
    if (showsModel() || (cells->has(col, row) && Holds(cells->text(col, row), utf8))) {
        return;
    }
    setCell(col, row, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void StringGrid::setCellSource(StringGridModel::CellSource source) {
    cells->setSource(std::move(source));
    ShowCorner();
    ColumnsStale();
}

void StringGrid::ShowSource(int rows) {
    setRowCount(rows);
    cells->SourceChanged(state() == QAbstractItemView::EditingState ? currentIndex() : QModelIndex());
    ShowCorner();
    ColumnsStale();
}

void StringGrid::setRowCount(int rows) {
    if (!showsModel() && rows != rowCount()) {
        cells->resize(colCount(), rows);
        ShowCorner();
        emit RowCountChanged(rowCount());
    }
}

void StringGrid::setColumnCount(int cols) {
    if (!showsModel() && cols != colCount()) {
        cells->resize(cols, rowCount());
        ShowCorner();
    }
}

void StringGrid::removeRow(int row) {
    if (showsModel()) {
        return;
    }
    const int before = rowCount();
    cells->removeCellRow(row);
    ShowCorner();
    if (rowCount() != before) {
        emit RowRemoved(row);
    }
}

int StringGrid::columnWidth(int col) const {
    if (col < 0) {
        return 0;
    }
    if (col < fixedCols()) {
        return fixedColWidths[col];
    }
    return QTableView::columnWidth(col - fixedCols());
}

void StringGrid::setColumnWidth(int col, int width) {
    if (col < 0) {
        return;
    }
    if (col < fixedCols()) {
        fixedColWidths[col] = width;
        ShowHeaders();
        return;
    }
    QTableView::setColumnWidth(col - fixedCols(), width);
}

void StringGrid::setFixedRows(int count) {
    cells->setFixed(count, cells->fixedCols());
    ShowHeaders();
}

void StringGrid::setFixedCols(int count) {
    cells->setFixed(cells->fixedRows(), count);
    fixedColWidths.resize(cells->fixedCols(), defaultColWidth());
    ShowHeaders();
}

void StringGrid::setEditable(bool on) {
    cells->setEditable(on);
    // A model's rows are written by the program only.
    on = on && !showsModel();
    // Double clicks belong to the grid's handler, so they never open the editor.
    setEditTriggers(on ? (QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed)
                       : QAbstractItemView::NoEditTriggers);
    // A grid typed into walks its cells with Tab; a read-only one takes the focus once, is walked
    // with the arrow keys, and Tab goes on to the next control.
    setTabKeyNavigation(on);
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

int StringGrid::selectedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + fixedRows() : -1;
}

void StringGrid::setSelectedRow(int row) {
    const int col = currentIndex().isValid() ? currentIndex().column() + fixedCols() : fixedCols();
    const QModelIndex at = cellIndex(col, row);
    if (at.isValid()) {
        setCurrentIndex(at);
    }
}

void StringGrid::ShowCorner() {
    if (corner != nullptr) {
        corner->setText(fixedRows() > 0 && fixedCols() > 0 ? cell(0, 0) : QString());
    }
}

void StringGrid::ShowHeaders() {
    horizontalHeader()->setVisible(fixedRows() > 0);
    verticalHeader()->setVisible(fixedCols() > 0);
    verticalHeader()->setFixedWidth(std::accumulate(fixedColWidths.begin(), fixedColWidths.end(), 0));
    ShowCorner();
}

namespace {

// No column is fitted narrower than this, whatever the room.
constexpr int kLeastColumnWidth = 24;

// The room a style leaves around a text in a cell (one pixel of it the grid line) or in a header.
int TextMargin(const QWidget* grid, bool header) {
    const QStyle* style = grid->style();
    if (header) {
        return 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
    }
    return 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
}

// Widths for columns that want `want` within `available`: spare room is shared in proportion to
// what each wants; short of room, the widest are cut to the same width, the largest that fits.
std::vector<int> ShareWidth(std::vector<int> want, int available, int least) {
    const long long total = std::accumulate(want.begin(), want.end(), 0LL);
    if (want.empty() || total <= 0 || available <= 0) {
        return want;
    }
    if (total <= available) {
        const long long spare = available - total;
        long long given = 0;
        for (int& width : want) {
            const auto extra = static_cast<int>(spare * width / total);
            width += extra;
            given += extra;
        }
        want.back() += static_cast<int>(spare - given);
        return want;
    }
    std::vector<int> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    int rest = available;
    int cap = least;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const int even = rest / static_cast<int>(sorted.size() - i);
        if (sorted[i] > even) {
            cap = even;
            break;
        }
        rest -= sorted[i];
    }
    cap = std::max(cap, least);
    for (int& width : want) {
        width = std::min(width, cap);
    }
    return want;
}

}  // namespace

void StringGrid::setFitColumns(bool on) {
    if (on && !fitOn) {
        WatchTexts(cells);
    }
    fitOn = on;
    if (on) {
        ColumnsStale();
    }
}

void StringGrid::WatchTexts(QAbstractItemModel* texts) {
    // Any change of texts or shape may change what the columns need. A change of some rows' texts
    // has only those rows measured again; any other change has every cell measured again.
    const auto stale = [this] {
        textsMeasured = false;
        ColumnsStale();
    };
    connect(texts, &QAbstractItemModel::dataChanged, this,
            [this, texts](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // The first body row's place in the grid's own rows.
                const int offset = texts == cells ? cells->fixedRows() : 1;
                RowsChanged(topLeft.row() + offset, bottomRight.row() + offset);
            });
    connect(texts, &QAbstractItemModel::headerDataChanged, this, stale);
    connect(texts, &QAbstractItemModel::rowsInserted, this, stale);
    connect(texts, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(texts, &QAbstractItemModel::columnsInserted, this, stale);
    connect(texts, &QAbstractItemModel::columnsRemoved, this, stale);
    connect(texts, &QAbstractItemModel::modelReset, this, stale);
}

void StringGrid::ColumnsStale() {
    if (!fitOn) {
        return;
    }
    fitStale = true;
    if (isVisible() && !fitQueued) {
        fitQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                fitQueued = false;
                if (fitStale && isVisible()) {
                    FitColumns();
                }
            },
            Qt::QueuedConnection);
    }
}

void StringGrid::RowsChanged(int first, int last) {
    if (textsMeasured) {
        changedFrom = changedFrom < 0 ? first : std::min(changedFrom, first);
        changedTo = std::max(changedTo, last);
    }
    ColumnsStale();
}

StringGrid::Widest StringGrid::TextWidth(int col, int firstRow, int lastRow) const {
    const bool fixedCol = col < fixedCols();
    const QFontMetrics cellFont = fontMetrics();
    const QFontMetrics headerFont = (fixedCol ? verticalHeader() : horizontalHeader())->fontMetrics();
    const int cellMargin = TextMargin(this, false);
    const int headerMargin = TextMargin(this, true);
    Widest widest;
    for (int row = std::max(firstRow, 0); row <= lastRow && row < rowCount(); ++row) {
        const QString text = Text(col, row);
        if (text.isEmpty()) {
            continue;
        }
        const bool header = fixedCol || row < fixedRows();
        const int width = header ? headerFont.horizontalAdvance(text) + headerMargin
                                 : cellFont.horizontalAdvance(text) + cellMargin;
        if (width > widest.width) {
            widest = {width, row};
        }
    }
    return widest;
}

void StringGrid::MeasureTexts() {
    const int cols = colCount();
    const int rows = rowCount();
    if (!textsMeasured || static_cast<int>(widestTexts.size()) != cols) {
        widestTexts.clear();
        for (int col = 0; col < cols; ++col) {
            widestTexts.push_back(TextWidth(col, 0, rows - 1));
        }
        textsMeasured = true;
    } else if (changedFrom >= 0) {
        // A list of a thousand villages whose tick changed one row measures that row only. A
        // column is measured whole again only when its widest text got narrower.
        for (int col = 0; col < cols; ++col) {
            Widest& widest = widestTexts[col];
            const Widest changed = TextWidth(col, changedFrom, changedTo);
            const bool widestChanged = widest.row >= changedFrom && widest.row <= changedTo;
            if (changed.width >= widest.width) {
                widest = changed;
            } else if (widestChanged) {
                widest = TextWidth(col, 0, rows - 1);
            }
        }
    }
    changedFrom = -1;
    changedTo = -1;
}

void StringGrid::FitColumns() {
    fitStale = false;
    if (!fitOn) {
        return;
    }
    // The fixed columns, the row header, take what their texts need; the body shares the rest of
    // the viewport, whose width already leaves out a vertical scroll bar that is shown.
    const int shownHeader = verticalHeader()->isVisibleTo(this) ? verticalHeader()->width() : 0;
    const int viewportWidth = viewport()->width();
    MeasureTexts();
    int headerWidth = 0;
    for (int col = 0; col < fixedCols(); ++col) {
        fixedColWidths[col] = std::max(widestTexts[col].width, kLeastColumnWidth);
        headerWidth += fixedColWidths[col];
    }
    ShowHeaders();
    // The header makes no section narrower than its minimum, whatever it is told.
    const int least = std::max(kLeastColumnWidth, horizontalHeader()->minimumSectionSize());
    std::vector<int> want;
    for (int col = fixedCols(); col < colCount(); ++col) {
        want.push_back(std::max(widestTexts[col].width, least));
    }
    const int available = viewportWidth + shownHeader - (fixedCols() > 0 ? headerWidth : 0);
    const std::vector<int> widths = ShareWidth(std::move(want), available, least);
    for (size_t i = 0; i < widths.size(); ++i) {
        QTableView::setColumnWidth(static_cast<int>(i), widths[i]);
    }
}

QString StringGrid::cutText(int col, int row) const {
    const QString text = cell(col, row);
    if (text.isEmpty()) {
        return {};
    }
    const bool fixedCol = col < fixedCols();
    const bool header = fixedCol || row < fixedRows();
    const QFontMetrics metrics =
        header ? (fixedCol ? verticalHeader() : horizontalHeader())->fontMetrics() : fontMetrics();
    const int shown = fixedCol ? verticalHeader()->width() : QTableView::columnWidth(col - fixedCols());
    return metrics.horizontalAdvance(text) + TextMargin(this, header) > shown ? text : QString();
}

void StringGrid::ShowCut(const QHelpEvent& help, const QString& text, QWidget* owner, const QRect& place) {
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        // A tooltip guesses rich text from the text itself; the cell's text is data, so it goes in
        // as rich text made from plain text, which shows every character as it is.
        QToolTip::showText(help.globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap), owner,
                           place);
    }
}

bool StringGrid::viewportEvent(QEvent* event) {
    // A scroll bar that comes or goes changes the width the columns share.
    if (event->type() == QEvent::Resize && fitOn) {
        const auto& resize = *static_cast<QResizeEvent*>(event);
        if (resize.size().width() != resize.oldSize().width()) {
            ColumnsStale();
        }
    }
    if (event->type() == QEvent::ToolTip) {
        const auto& help = *static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help.pos());
        const QString text =
            at.isValid() ? cutText(at.column() + fixedCols(), at.row() + fixedRows()) : QString();
        ShowCut(help, text, viewport(), visualRect(at));
        return true;
    }
    return QTableView::viewportEvent(event);
}

void StringGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    if (fitOn) {
        isVisible() ? FitColumns() : void(fitStale = true);
    }
}

void StringGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        textsMeasured = false;
        ColumnsStale();
    }
}

void StringGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    if (fitOn && fitStale) {
        FitColumns();
    }
}

void StringGrid::focusInEvent(QFocusEvent* event) {
    const bool hadCurrent = currentIndex().isValid();
    QTableView::focusInEvent(event);
    // Qt makes the first cell current when the keyboard brings the focus in. A grid without a
    // selected row keeps none until the user picks one (an arrow key still starts at the first
    // cell), so a command for "the selected row" never acts on a row nobody chose.
    if (!hadCurrent) {
        selectionModel()->clearCurrentIndex();
    }
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab and Ctrl+Shift+Tab leave a grid whose Tab walks its cells, as they leave a text box
    // that takes Tab; the item view's own focus step would only move to the next cell.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto& help = *static_cast<QHelpEvent*>(event);
        for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
            if (watched != header->viewport()) {
                continue;
            }
            const bool columns = header->orientation() == Qt::Horizontal;
            const int section = header->logicalIndexAt(columns ? help.pos().x() : help.pos().y());
            const QString text = section < 0 ? QString()
                                             : (columns ? cutText(section + fixedCols(), 0)
                                                        : cutText(0, section + fixedRows()));
            const int start = header->sectionViewportPosition(section);
            const QRect place = columns ? QRect(start, 0, header->sectionSize(section), header->height())
                                        : QRect(0, start, header->width(), header->sectionSize(section));
            ShowCut(help, text, header->viewport(), place);
            return true;
        }
    }
    if (watched == corner && corner != nullptr) {
        if (event->type() == QEvent::Paint) {
            // As QTableView paints its corner, with the corner cell's text.
            QStyleOptionHeader option;
            option.initFrom(corner);
            option.rect = corner->rect();
            option.position = QStyleOptionHeader::OnlyOneSection;
            option.text = corner->text();
            option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            QPainter painter(corner);
            corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            emit DblClick();
        }
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace velmo::shell
