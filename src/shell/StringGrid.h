#pragma once

#include <string>
#include <string_view>

#include <QTableWidget>

// A table of texts addressed as cell(column, row), like the grids the program's views are made for.
// Fixed rows and columns are ordinary cells drawn in the header style, so "row 0 holds the header
// texts" stays literally true and copying row 0 and column 0 copies the headers. Writing a cell
// outside the grid grows it; shrinking the grid drops the cells of the rows or columns removed.
// The double-click signal is emitted for every double click, also on editable grids, whose editor
// opens on typing or on a click into the selected cell instead.
class StringGrid : public QTableWidget {
    Q_OBJECT

public:
    explicit StringGrid(QWidget* parent = nullptr);

    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    // The same in UTF-8, for the program's core texts.
    std::string cellText(int col, int row) const;
    void setCellText(int col, int row, std::string_view utf8);

    // Row and column counts are QTableWidget's own (rowCount, setRowCount, setColumnCount).
    int colCount() const { return columnCount(); }

    int fixedRows() const { return fixedRowCount; }
    int fixedCols() const { return fixedColCount; }
    void setFixedRows(int count);
    void setFixedCols(int count);

    // Cells outside the fixed rows and columns can be typed into.
    bool editable() const { return cellsEditable; }
    void setEditable(bool on);

    int defaultColWidth() const;
    void setDefaultColWidth(int width);
    int defaultRowHeight() const;
    void setDefaultRowHeight(int height);

    // The row of the current cell; -1 when there is none.
    int selectedRow() const { return currentRow(); }
    void setSelectedRow(int row);

    bool isFixed(int col, int row) const { return row < fixedRowCount || col < fixedColCount; }

signals:
    void DblClick();

private:
    QTableWidgetItem* ItemFor(int col, int row);
    void StyleCell(QTableWidgetItem* item, int col, int row) const;
    // Gives every fixed cell an item in the header style and every other item the grid's flags.
    void RestyleAll();
    void Restyle(int firstRow, int lastRow, int firstCol, int lastCol);

    int fixedRowCount = 0;
    int fixedColCount = 0;
    bool cellsEditable = false;
};
