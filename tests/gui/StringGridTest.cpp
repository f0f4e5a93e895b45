#include <gtest/gtest.h>

#include "shell/StringGrid.h"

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
}

TEST(StringGrid, KeepsFixedCellsOutOfEditingAndSelection) {
    StringGrid grid;
    grid.setColumnCount(3);
    grid.setRowCount(4);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setEditable(true);
    grid.setRowCount(6);  // rows added later get header-style fixed cells too
    for (int row : {0, 5}) {
        const QTableWidgetItem* fixed = grid.item(row, 0);
        ASSERT_NE(fixed, nullptr) << row;
        EXPECT_FALSE(fixed->flags() & (Qt::ItemIsEditable | Qt::ItemIsSelectable)) << row;
    }
    grid.setCell(1, 2, QStringLiteral("7"));
    EXPECT_TRUE(grid.item(2, 1)->flags() & Qt::ItemIsEditable);
    grid.setEditable(false);
    EXPECT_FALSE(grid.item(2, 1)->flags() & Qt::ItemIsEditable);

    grid.setSelectedRow(3);
    EXPECT_EQ(grid.selectedRow(), 3);
    grid.setSelectedRow(0);
    EXPECT_EQ(grid.selectedRow(), 3);
    grid.setCurrentCell(0, 1);  // as a click on the header row would
    EXPECT_EQ(grid.selectedRow(), 3);
}
