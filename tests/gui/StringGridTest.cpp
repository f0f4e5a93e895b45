#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "shell/StringGrid.h"

using velmo::shell::StringGrid;

namespace {

// A grid shaped like the field table: a header row, a column of ids, names and costs.
void FillFields(StringGrid& grid, int rows) {
    grid.setColumnCount(3);
    grid.setRowCount(rows);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setCellText(0, 0, "id");
    grid.setCellText(1, 0, "Название");
    grid.setCellText(2, 0, "Ресурсов нужно");
    for (int row = 1; row < rows; ++row) {
        grid.setCellText(0, row, std::to_string(row));
        grid.setCellText(1, row, "Лесопилка " + std::to_string(row));
        grid.setCellText(2, row, "10-20-30-40");
    }
}

}  // namespace

TEST(StringGrid, GrowsWhenWrittenOutsideAndDropsCellsWhenShrunk) {
    StringGrid grid;
    grid.setColumnCount(3);
    grid.setRowCount(2);
    grid.setCellText(4, 6, "Склад");
    EXPECT_EQ(grid.rowCount(), 7);
    EXPECT_EQ(grid.colCount(), 5);
    EXPECT_EQ(grid.cellText(4, 6), "Склад");
    EXPECT_EQ(grid.cell(9, 9), QString());
    grid.setRowCount(3);
    grid.setRowCount(7);
    EXPECT_EQ(grid.cellText(4, 6), "");
    grid.setCellText(1, 2, "7");
    grid.setColumnCount(2);
    grid.setColumnCount(5);
    EXPECT_EQ(grid.cellText(1, 2), "7");  // columns kept keep their texts
    EXPECT_EQ(grid.cellText(4, 6), "");
}

TEST(StringGrid, KeepsFixedCellsOutOfEditingAndSelection) {
    StringGrid grid;
    grid.setColumnCount(3);
    grid.setRowCount(4);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setEditable(true);
    grid.setRowCount(6);  // rows added later have fixed cells too
    for (int row : {0, 5}) {
        // A fixed cell is no item of the view, so it can be neither typed into nor selected.
        EXPECT_FALSE(grid.cellIndex(0, row).isValid()) << row;
    }
    EXPECT_FALSE(grid.cellIndex(1, 0).isValid());
    grid.setCell(1, 2, QStringLiteral("7"));
    EXPECT_TRUE(grid.model()->flags(grid.cellIndex(1, 2)) & Qt::ItemIsEditable);
    grid.setEditable(false);
    EXPECT_FALSE(grid.model()->flags(grid.cellIndex(1, 2)) & Qt::ItemIsEditable);

    grid.setSelectedRow(3);
    EXPECT_EQ(grid.selectedRow(), 3);
    grid.setSelectedRow(0);
    EXPECT_EQ(grid.selectedRow(), 3);

    // A click on the header row or the header column leaves the selection where it was.
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* top = grid.horizontalHeader();
    QHeaderView* side = grid.verticalHeader();
    QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, QPoint(top->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(grid.selectedRow(), 3);
    QTest::mouseClick(side->viewport(), Qt::LeftButton, {}, QPoint(5, side->sectionViewportPosition(0) + 5));
    EXPECT_EQ(grid.selectedRow(), 3);
}

TEST(StringGrid, KeyboardFocusSelectsNoRowUntilTheUserMoves) {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* grid = new StringGrid(&window);
    FillFields(*grid, 4);
    grid->move(0, 30);
    window.resize(300, 200);
    window.show();
    before->setFocus();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->selectedRow(), -1);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->selectedRow(), 1);
}

TEST(StringGrid, ShowsTheFixedRowAndColumnAsHeadersThatStayCells) {
    StringGrid grid;
    FillFields(grid, 19);
    grid.setColumnWidth(0, 30);
    grid.setColumnWidth(1, 170);

    // The view's body is the cells outside the fixed row and column.
    EXPECT_EQ(grid.model()->rowCount(), 18);
    EXPECT_EQ(grid.model()->columnCount(), 2);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), QStringLiteral("Лесопилка 1"));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Название"));
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ресурсов нужно"));
    EXPECT_EQ(grid.model()->headerData(17, Qt::Vertical).toString(), QStringLiteral("18"));
    EXPECT_EQ(grid.cellText(0, 0), "id");
    EXPECT_EQ(grid.cellText(1, 0), "Название");  // the header row is still row 0
    EXPECT_EQ(grid.columnWidth(0), 30);          // the header column's width
    EXPECT_EQ(grid.verticalHeader()->width(), 30);
    EXPECT_EQ(grid.columnWidth(1), 170);

    // A header text written later shows in the header.
    QSignalSpy headers(grid.model(), &QAbstractItemModel::headerDataChanged);
    grid.setCellText(2, 0, "Ресурсов нехватает");
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0][0].value<Qt::Orientation>(), Qt::Horizontal);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ресурсов нехватает"));

    // Scrolled to its end, the grid still shows its header row above the last rows.
    grid.resize(300, 120);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    EXPECT_GT(grid.rowAt(0), 0);
    EXPECT_TRUE(grid.horizontalHeader()->isVisible());
    EXPECT_EQ(grid.horizontalHeader()->geometry().bottom() + 1, grid.viewport()->geometry().top());

    // Without a fixed column there is no row header.
    StringGrid plain;
    plain.setColumnCount(2);
    plain.setRowCount(3);
    plain.setFixedRows(1);
    plain.show();
    EXPECT_TRUE(plain.horizontalHeader()->isVisible());
    EXPECT_FALSE(plain.verticalHeader()->isVisible());
}

TEST(StringGrid, TellsTheViewOnlyAboutTheCellThatChanged) {
    StringGrid grid;
    FillFields(grid, 5);
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy headers(grid.model(), &QAbstractItemModel::headerDataChanged);
    QSignalSpy reset(grid.model(), &QAbstractItemModel::modelReset);

    // Rewriting what a cell holds, ASCII or not, and keeping the size: nothing to repaint.
    grid.setCellText(2, 3, "10-20-30-40");
    grid.setCellText(1, 3, "Лесопилка 3");
    grid.setCell(1, 0, QStringLiteral("Название"));
    grid.setRowCount(5);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(headers.size(), 0);

    grid.setCellText(2, 3, "11-20-30-40");
    ASSERT_EQ(changed.size(), 1);
    const auto from = changed[0][0].value<QModelIndex>();
    const auto to = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(from, to);
    EXPECT_EQ(from, grid.cellIndex(2, 3));
    EXPECT_EQ(reset.size(), 0);
}

TEST(StringGrid, ARewriteChangesTheCellExactlyWhenTheTextDiffers) {
    struct Case {
        const char* held;
        const char* written;
    };
    // Texts compared without conversion (ASCII, two- and three-byte UTF-8) and texts that take the
    // conversion (four-byte, broken or overlong UTF-8, a surrogate written as three bytes).
    const Case cases[] = {
        {"10-20-30-40", "10-20-30-40"},
        {"10-20-30-40", "10-20-30-41"},
        {"10-20-30-40", "10-20-30-4"},
        {"Лесопилка", "Лесопилка"},
        {"Лесопилка", "Лесопилкa"},
        {"Лесопилка", "Лесопилка 2"},
        {"1:05:07 €", "1:05:07 €"},
        {"€", "₽"},
        {"\xF0\x9F\x8C\xBE", "\xF0\x9F\x8C\xBE"},
        {"\xC3", "\xC3"},
        {"\xC0\xAF", "\xC0\xAF"},
        {"\xC0\xAF", "/"},
        {"/", "\xC0\xAF"},  // an overlong slash is no slash
        {"\xED\xA0\x80", "\xED\xA0\x80"},
        {"", "Склад"},
        {"Склад", ""},
    };
    for (const Case& c : cases) {
        StringGrid grid;
        grid.setColumnCount(2);
        grid.setRowCount(2);
        grid.setCellText(1, 1, c.held);
        const QString before = grid.cell(1, 1);
        QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
        grid.setCellText(1, 1, c.written);
        const QString after = QString::fromUtf8(c.written);
        EXPECT_EQ(grid.cell(1, 1), after) << c.held << " -> " << c.written;
        EXPECT_EQ(changed.size(), before == after ? 0 : 1) << c.held << " -> " << c.written;
    }
}

TEST(StringGrid, ScreenReadersHearTheHeadersOfACell) {
    StringGrid grid;
    FillFields(grid, 4);
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface* tableView = table->tableInterface();
    ASSERT_NE(tableView, nullptr);
    EXPECT_EQ(tableView->rowCount(), 3);
    EXPECT_EQ(tableView->columnCount(), 2);
    EXPECT_EQ(tableView->columnDescription(1), QStringLiteral("Ресурсов нужно"));
    EXPECT_EQ(tableView->rowDescription(1), QStringLiteral("2"));

    QAccessibleInterface* cell = tableView->cellAt(1, 0);  // cell (1, 2)
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Лесопилка 2"));
    QAccessibleTableCellInterface* cellView = cell->tableCellInterface();
    ASSERT_NE(cellView, nullptr);
    const QList<QAccessibleInterface*> columnHeaders = cellView->columnHeaderCells();
    ASSERT_EQ(columnHeaders.size(), 1);
    EXPECT_EQ(columnHeaders[0]->text(QAccessible::Name), QStringLiteral("Название"));
    const QList<QAccessibleInterface*> rowHeaders = cellView->rowHeaderCells();
    ASSERT_EQ(rowHeaders.size(), 1);
    EXPECT_EQ(rowHeaders[0]->text(QAccessible::Name), QStringLiteral("2"));
}

TEST(StringGrid, DoubleClicksOnCellsAndHeadersAndTypingIntoACell) {
    StringGrid grid;
    FillFields(grid, 4);
    grid.setEditable(true);
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy clicks(&grid, &StringGrid::DblClick);

    const QPoint cell = grid.visualRect(grid.cellIndex(2, 2)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(grid.selectedRow(), 2);
    QHeaderView* top = grid.horizontalHeader();
    QTest::mouseDClick(top->viewport(), Qt::LeftButton, {}, QPoint(top->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_EQ(grid.selectedRow(), 2);

    // Typing into the selected cell replaces its text once the editor closes.
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    for (char key : {'5', '5'}) {  // each key goes where the keyboard focus is by then
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("55"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over once the key has been processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid.cellText(2, 2) == "55"; })) << grid.cellText(2, 2);
    EXPECT_EQ(grid.cellText(1, 2), "Лесопилка 2");

    grid.removeRow(2);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.cellText(1, 2), "Лесопилка 3");
    EXPECT_EQ(grid.model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("3"));
}

namespace {

// Asks the grid for the tooltip of a cell where a person would rest the mouse on it: on the body,
// on the column header or on the row header.
void HoverCell(StringGrid& grid, int col, int row) {
    QWidget* target = grid.viewport();
    QPoint at;
    if (row < grid.fixedRows()) {
        QHeaderView* header = grid.horizontalHeader();
        const int section = col - grid.fixedCols();
        target = header->viewport();
        at = QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    } else if (col < grid.fixedCols()) {
        QHeaderView* header = grid.verticalHeader();
        const int section = row - grid.fixedRows();
        target = header->viewport();
        at = QPoint(header->width() / 2,
                    header->sectionViewportPosition(section) + header->sectionSize(section) / 2);
    } else {
        at = grid.visualRect(grid.cellIndex(col, row)).center();
    }
    QHelpEvent help(QEvent::ToolTip, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &help);
}

}  // namespace

TEST(StringGrid, FitsItsColumnsToTheirTextsAndShowsACutTextWholeAsTooltip) {
    StringGrid grid;
    grid.setColumnCount(3);
    grid.setRowCount(3);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    const QStringList headers = {QStringLiteral("id"), QStringLiteral("Название"), QStringLiteral("Время")};
    for (int col = 0; col < 3; ++col) {
        grid.setCell(col, 0, headers[col]);
    }
    grid.setCell(0, 1, QStringLiteral("1"));
    grid.setCell(0, 2, QStringLiteral("2"));
    grid.setCell(1, 1, QStringLiteral("Лесопилка"));
    grid.setCell(2, 1, QStringLiteral("0:05:00"));
    grid.setFitColumns(true);
    grid.resize(400, 150);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const auto bodyWidth = [&] { return grid.columnWidth(1) + grid.columnWidth(2); };

    // Short texts: every cell shows whole and the columns share the whole width.
    EXPECT_EQ(grid.verticalHeader()->width() + bodyWidth(), grid.contentsRect().width());
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(grid.cutText(col, row), QString()) << col << "," << row;
        }
    }

    // Texts wider than the grid: written while the grid is shown, they are fitted once the event
    // loop runs; the widest columns give up room, and the narrow texts still show whole.
    const QString building = QStringLiteral("Железный рудник уровень 10 (улучшается до уровня 11)");
    const QString heading = QStringLiteral("Время до окончания постройки при нынешней добыче ресурсов");
    grid.setCell(1, 2, building);
    grid.setCell(2, 0, heading);
    QCoreApplication::processEvents();
    EXPECT_LE(grid.verticalHeader()->width() + bodyWidth(), grid.contentsRect().width());
    EXPECT_GT(grid.columnWidth(1), grid.fontMetrics().horizontalAdvance(QStringLiteral("Лесопилка")));

    struct Case {
        int col;
        int row;
        QString tooltip;  // empty: none
    };
    const Case cases[] = {
        {1, 2, building},   // a body cell cut short
        {2, 0, heading},    // a column header cut short
        {2, 1, QString()},  // a body cell that fits
        {1, 0, QString()},  // a column header that fits
        {0, 1, QString()},  // a row header that fits
        {2, 2, QString()},  // an empty cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
        // A tooltip shown before is gone first; Qt hides one a moment after it is told to.
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        HoverCell(grid, c.col, c.row);
        EXPECT_EQ(QToolTip::isVisible(), !c.tooltip.isEmpty());
        if (!c.tooltip.isEmpty()) {
            // The tooltip holds the cell's text as rich text made from plain text.
            QTextDocument shown;
            shown.setHtml(QToolTip::text());
            EXPECT_EQ(shown.toPlainText(), c.tooltip);
        }
        EXPECT_EQ(grid.cutText(c.col, c.row), c.tooltip);
    }
}

// A grid over a table kept elsewhere: it shows that table's texts, headers and corner included,
// asks for them only as it needs them, and what is typed into a cell goes to that table, which
// decides what the cell shows.
TEST(StringGrid, ShowsATableKeptElsewhereAndWritesTypedTextsThere) {
    std::vector<std::vector<QString>> table = {
        {"id", "Название"}, {"1", "Лесопилка"}, {"2", "Глиняный карьер"}};
    int asked = 0;
    std::vector<std::tuple<int, int, QString>> written;
    StringGrid grid;
    grid.setColumnCount(2);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setEditable(true);
    grid.setCellSource({
        [&](int col, int row) {
            ++asked;
            return row < static_cast<int>(table.size()) ? table[row][col] : QString();
        },
        [&](int col, int row, const QString& text) {
            written.emplace_back(col, row, text);
            if (text != QStringLiteral("refused")) {
                table[row][col] = text;
            }
        },
    });
    QSignalSpy rows(&grid, &StringGrid::RowCountChanged);
    grid.ShowSource(3);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(grid.cell(1, 2), QStringLiteral("Глиняный карьер"));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Название"));
    EXPECT_EQ(grid.model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("2"));

    // A change of the table shows as soon as the view asks again, and ShowSource tells it to.
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    table[1][1] = QStringLiteral("Лесопилка 2");
    grid.ShowSource(3);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("Лесопилка 2"));
    EXPECT_EQ(rows.count(), 1);  // the same row count is no change

    // Typing goes to the table; the grid keeps no text of its own.
    QSignalSpy cellChanged(&grid, &StringGrid::CellChanged);
    grid.model()->setData(grid.cellIndex(1, 2), QStringLiteral("Ферма"), Qt::EditRole);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], std::make_tuple(1, 2, QStringLiteral("Ферма")));
    EXPECT_EQ(table[2][1], QStringLiteral("Ферма"));
    EXPECT_EQ(grid.cell(1, 2), QStringLiteral("Ферма"));
    EXPECT_EQ(cellChanged.count(), 1);
    // A text the table refuses is not shown; rewriting what the cell shows writes nothing.
    grid.setCell(1, 1, QStringLiteral("refused"));
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("Лесопилка 2"));
    grid.setCell(1, 1, QStringLiteral("Лесопилка 2"));
    EXPECT_EQ(written.size(), 2u);

    // Without a source the grid holds its texts again, empty at first.
    asked = 0;
    grid.setCellSource({});
    EXPECT_EQ(grid.cell(1, 1), QString());
    grid.setCell(1, 1, QStringLiteral("своё"));
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("своё"));
    EXPECT_EQ(asked, 0);
}

// A list worked out elsewhere: the grid reads the model, its headers as row 0, and follows what the
// model announces; nothing the grid is told to write changes the model's rows.
TEST(StringGrid, ShowsAModelBelowTheModelsHeadersAndLeavesItsRowsToIt) {
    QStandardItemModel list(2, 3);
    list.setHorizontalHeaderLabels(
        {QStringLiteral("Деревня"), QStringLiteral("Время"), QStringLiteral("Статус")});
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            list.setItem(row, col, new QStandardItem(QStringLiteral("%1,%2").arg(col).arg(row + 1)));
        }
    }
    StringGrid grid;
    grid.setColumnCount(5);
    grid.setRowCount(7);
    grid.setFixedCols(1);
    grid.setEditable(true);
    grid.ShowModel(&list);
    grid.setFitColumns(true);
    QSignalSpy currentRows(&grid, &StringGrid::CurrentRowChanged);

    EXPECT_EQ(grid.model(), &list);
    ASSERT_EQ(grid.rowCount(), 3);
    ASSERT_EQ(grid.colCount(), 3);
    EXPECT_EQ(grid.fixedRows(), 1);
    EXPECT_EQ(grid.fixedCols(), 0);
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("Деревня"));
    EXPECT_EQ(grid.cellText(2, 0), "Статус");
    EXPECT_EQ(grid.cell(2, 2), QStringLiteral("2,2"));
    EXPECT_EQ(grid.cell(0, 3), QString());
    EXPECT_EQ(grid.cellIndex(1, 2), list.index(1, 1));
    EXPECT_FALSE(grid.cellIndex(1, 0).isValid());

    // Read-only, and written only by the model's owner.
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    grid.setEditable(true);
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    grid.setCellText(1, 1, "другое");
    grid.setRowCount(9);
    grid.removeRow(1);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(list.item(0, 1)->text(), QStringLiteral("1,1"));

    // What the model announces, the grid shows: a changed cell, a new row.
    list.item(1, 2)->setText(QStringLiteral("Закончено"));
    list.appendRow({new QStandardItem(QStringLiteral("Каменка")),
                    new QStandardItem(QStringLiteral("0:00:00")), new QStandardItem(QString())});
    EXPECT_EQ(grid.cell(2, 2), QStringLiteral("Закончено"));
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.cell(0, 3), QStringLiteral("Каменка"));

    // The current row counts the header row, as on the grid's own cells.
    grid.setSelectedRow(2);
    EXPECT_EQ(grid.selectedRow(), 2);
    ASSERT_EQ(currentRows.count(), 1);
    EXPECT_EQ(currentRows[0][0].toInt(), 2);

    // The header row shows as the grid's header, and the columns fit the model's texts.
    grid.resize(900, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid.horizontalHeader()->isVisible());
    EXPECT_FALSE(grid.verticalHeader()->isVisible());
    EXPECT_EQ(grid.horizontalHeader()->model(), &list);
    // A longer text the model announces while the grid is shown widens its column.
    const QString status = QStringLiteral("Ожидание окончания строительсва, очень длинный текст состояния");
    ASSERT_LT(grid.columnWidth(2), grid.fontMetrics().horizontalAdvance(status));
    list.item(1, 2)->setText(status);
    QCoreApplication::processEvents();
    EXPECT_GT(grid.columnWidth(2), grid.fontMetrics().horizontalAdvance(status));
    EXPECT_EQ(grid.cutText(2, 2), QString());
}

// What the user is typing into a cell stays in its editor when the table it shows changes
// meanwhile (a tick that announces the page's table again); the other cells show the change.
TEST(StringGrid, ATableChangeLeavesTheTextBeingTypedAlone) {
    std::vector<std::vector<QString>> table = {{"x", "y"}, {"1", "2"}, {"3", "4"}};
    StringGrid grid;
    grid.setColumnCount(2);
    grid.setFixedRows(1);
    grid.setEditable(true);
    grid.setCellSource({
        [&](int col, int row) { return table[row][col]; },
        [&](int col, int row, const QString& text) { table[row][col] = text; },
    });
    grid.ShowSource(3);
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QModelIndex typing = grid.cellIndex(1, 1);
    grid.setCurrentIndex(typing);
    grid.edit(typing);
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("22"));

    table[2][0] = QStringLiteral("33");
    grid.ShowSource(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->text(), QStringLiteral("22"));
    EXPECT_EQ(grid.cell(0, 2), QStringLiteral("33"));
}

namespace {

// A list of many rows that counts how often its texts are asked for.
class CountedList : public QAbstractTableModel {
public:
    explicit CountedList(int rows) : texts(static_cast<size_t>(rows), QStringLiteral("короткий")) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(texts.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) {
            return {};
        }
        ++asked;
        return index.column() == 0 ? texts[static_cast<size_t>(index.row())] : QStringLiteral("x");
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
            return {};
        }
        return section == 0 ? QStringLiteral("Деревня") : QStringLiteral("Статус");
    }
    void setText(int row, const QString& text) {
        texts[static_cast<size_t>(row)] = text;
        emit dataChanged(index(row, 0), index(row, 1));
    }
    std::vector<QString> texts;
    mutable int asked = 0;
};

}  // namespace

// A tick that changes one row of a list of a thousand villages has that row measured for the
// column widths, not every row; the widths still follow: a wider text widens its column, and the
// widest text made narrow again narrows it.
TEST(StringGrid, FittingAfterOneRowChangedMeasuresThatRowAndStillFollowsIt) {
    CountedList list(1000);
    StringGrid grid;
    grid.ShowModel(&list);
    grid.setFitColumns(true);
    grid.resize(800, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // A font change has every cell measured again.
    list.asked = 0;
    QFont bigger = grid.font();
    bigger.setPointSize(bigger.pointSize() + 1);
    grid.setFont(bigger);
    QCoreApplication::processEvents();
    const int fullMeasure = list.asked;
    ASSERT_GE(fullMeasure, 1000);
    const int before = grid.columnWidth(0);

    list.asked = 0;
    list.setText(500, QStringLiteral("Очень длинное название деревни у самого края карты"));
    QCoreApplication::processEvents();
    EXPECT_LT(list.asked, fullMeasure / 4);
    const int wide = grid.columnWidth(0);
    EXPECT_GT(wide, before);

    list.setText(500, QStringLiteral("короткий"));
    QCoreApplication::processEvents();
    EXPECT_LT(grid.columnWidth(0), wide);
    EXPECT_EQ(grid.columnWidth(0), before);
}
