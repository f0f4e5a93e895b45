#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

class QAbstractButton;
class QHelpEvent;

namespace velmo::shell {

// The texts of a grid, every cell of it, fixed ones included, one string per cell and no object
// per cell. The view sees the cells outside the fixed rows and columns as its items and the fixed
// ones as its header texts: the fixed rows name the columns, the fixed columns name the rows.
class StringGridModel : public QAbstractTableModel {
public:
    explicit StringGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The grid in cell coordinates: cell(col, row), row 0 and column 0 included.
    int rows() const { return rowTotal; }
    int cols() const { return colTotal; }
    bool has(int col, int row) const { return col >= 0 && row >= 0 && col < colTotal && row < rowTotal; }
    // Where the texts come from when the grid shows a table kept elsewhere: `text` gives cell
    // (col, row), fixed cells included, when a view asks for it, and `write` takes a text typed
    // or written into a cell. Such a grid holds no text of its own, only its shape.
    struct CellSource {
        std::function<QString(int col, int row)> text;
        std::function<void(int col, int row, const QString& text)> write;
    };
    void setSource(CellSource source);
    bool sourced() const { return static_cast<bool>(source.text); }
    // The source's texts changed: the views ask again for what they show, but for the cell `keep`
    // (one being typed into) when it is given.
    void SourceChanged(const QModelIndex& keep = QModelIndex());

    // The cell's text; only for a cell the grid has.
    QString text(int col, int row) const { return sourced() ? source.text(col, row) : texts[Slot(col, row)]; }
    // Writes a cell, growing the grid to hold it; tells the view only when the text changes.
    void setText(int col, int row, const QString& text);
    void resize(int cols, int rows);
    void removeCellRow(int row);
    void setFixed(int fixedRows, int fixedCols);
    void setEditable(bool on);
    bool editable() const { return cellsEditable; }

    int fixedRows() const { return fixedRowCount; }
    int fixedCols() const { return fixedColCount; }

    // The view's index of a cell outside the fixed rows and columns, else an invalid one.
    QModelIndex indexOfCell(int col, int row) const;

    // Called after a cell's text changed, whether typed or written.
    std::function<void(int col, int row)> onChanged;

private:
    size_t Slot(int col, int row) const { return static_cast<size_t>(row) * colTotal + col; }
    int BodyRows() const { return rowTotal > fixedRowCount ? rowTotal - fixedRowCount : 0; }
    int BodyCols() const { return colTotal > fixedColCount ? colTotal - fixedColCount : 0; }
    // Runs a change of the body's columns (Horizontal) or rows (Vertical) from `before` to `after`,
    // telling the views before and after.
    void Reshape(Qt::Orientation along, int before, int after, const std::function<void()>& change);
    void CellChanged(int col, int row);
    void HeadersChanged();

    std::vector<QString> texts;  // row by row, colTotal per row; unused with a source
    CellSource source;
    int rowTotal = 0;
    int colTotal = 0;
    int fixedRowCount = 0;
    int fixedColCount = 0;
    bool cellsEditable = false;
};

// A table of texts addressed as cell(column, row), like the grids the program's views are made for.
// Fixed rows and columns stay cells, so "row 0 holds the header texts" stays literally true and
// copying row 0 and column 0 copies the headers; the view shows them as its frozen headers (the
// fixed rows above the columns, the fixed columns beside the rows, cell (0, 0) in the corner),
// which stay in view when the body scrolls and which screen readers announce with each cell.
// Writing a cell outside the grid grows it; shrinking the grid drops the cells of the rows or
// columns removed. Row numbers (selectedRow, setSelectedRow, removeRow) count the fixed rows.
// The double-click signal is emitted for every double click on a cell or a header, also on
// editable grids, whose editor opens on typing or on a click into the selected cell instead.
//
// A grid can show a table model instead of its own cells (ShowModel): a list worked out from the
// program's state when it is looked at. It is then read the same way, its header texts as row 0.
class StringGrid : public QTableView {
    Q_OBJECT

public:
    explicit StringGrid(QWidget* parent = nullptr);

    // Shows `rows` from now on: its horizontal header texts are the fixed row 0, its rows the rows
    // below, with no fixed column. cell(), rowCount() and colCount(), the fitting and the tooltips
    // read the model; the grid is read-only, and writing a cell or the row count changes nothing,
    // since the model owns its rows. The column widths start again from the default, so set them
    // after. The model may be destroyed before the grid (the window's own models are).
    void ShowModel(QAbstractItemModel* rows);
    bool showsModel() const { return !shownModel.isNull(); }

    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    // The same in UTF-8, for the program's core texts.
    std::string cellText(int col, int row) const;
    void setCellText(int col, int row, std::string_view utf8);
    // The grid shows a table kept elsewhere (see StringGridModel::CellSource), asking for the
    // texts of the cells it shows when it paints them; ShowSource tells it that the table
    // changed, and how many rows it has now.
    void setCellSource(StringGridModel::CellSource source);
    void ShowSource(int rows);

    int rowCount() const;
    void setRowCount(int rows);
    int colCount() const;
    void setColumnCount(int cols);
    void removeRow(int row);

    // Widths in cell columns: the fixed columns share the row header's width.
    int columnWidth(int col) const;
    void setColumnWidth(int col, int width);

    int fixedRows() const { return showsModel() ? 1 : cells->fixedRows(); }
    int fixedCols() const { return showsModel() ? 0 : cells->fixedCols(); }
    void setFixedRows(int count);
    void setFixedCols(int count);

    // Cells outside the fixed rows and columns can be typed into.
    bool editable() const { return cells->editable(); }
    void setEditable(bool on);

    int defaultColWidth() const;
    void setDefaultColWidth(int width);
    int defaultRowHeight() const;
    void setDefaultRowHeight(int height);

    // The row of the current cell; -1 when there is none. Never a fixed row.
    int selectedRow() const;
    void setSelectedRow(int row);

    // The view's index of a cell outside the fixed rows and columns (for visualRect and the
    // like); invalid for a fixed cell or one outside the grid.
    QModelIndex cellIndex(int col, int row) const;

    // With fitting on, the columns take the widths their texts need, headers included, within the
    // grid's width: room to spare is shared in proportion to those widths, and when the texts need
    // more than there is, the widest columns give up the difference. The grid fits itself when it
    // is shown or resized, and, while it is shown, once after its texts or its shape changed (not
    // for every cell written); a hidden grid waits until it is shown. Off by default: widths are
    // then only those set.
    void setFitColumns(bool on);
    // The full text of a cell, fixed cells included, that the grid shows cut at its present
    // widths; empty when the cell shows whole. A cut cell shows this text as its tooltip.
    QString cutText(int col, int row) const;

signals:
    void DblClick();
    // A cell's text changed, typed by the user or written by the program.
    void CellChanged(int col, int row);
    // The grid got this many rows (setRowCount), or lost one (removeRow).
    void RowCountChanged(int rows);
    void RowRemoved(int row);
    // The current cell moved to another row, or away (-1).
    void CurrentRowChanged(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool Has(int col, int row) const { return col >= 0 && row >= 0 && col < colCount() && row < rowCount(); }
    // The text of a cell the grid has, from its own cells or the model it shows.
    QString Text(int col, int row) const;
    // The signals after which `texts` may want other column widths.
    void WatchTexts(QAbstractItemModel* texts);
    void FollowCurrentRow();
    // Shows the fixed rows and columns as headers and the corner cell in the corner.
    void ShowHeaders();
    void ShowCorner();
    void FitColumns();
    // The texts or the shape changed: the widths are fitted again, at once for a shown grid (once
    // control is back in the event loop), else when it is shown.
    void ColumnsStale();
    struct Widest {
        int width = 0;
        int row = -1;  // -1 when the column's cells are all empty
    };
    // Width of the widest text of cell column `col` in rows `firstRow` to `lastRow`, in the font
    // its cells are drawn in, with the margins the style draws around it.
    Widest TextWidth(int col, int firstRow, int lastRow) const;
    // The widest text of every column, measured again where the texts changed since.
    void MeasureTexts();
    // The texts of the grid's rows `first` to `last` changed.
    void RowsChanged(int first, int last);
    // Shows `text` as the tooltip of a cut cell at `place` in `owner`, or hides the tooltip.
    static void ShowCut(const QHelpEvent& help, const QString& text, QWidget* owner, const QRect& place);

    StringGridModel* cells;
    QPointer<QAbstractItemModel> shownModel;
    QAbstractButton* corner = nullptr;
    std::vector<int> fixedColWidths;
    // What the fitting measured, per cell column; good until a change other than of some rows'
    // texts, which are measured again (changedFrom to changedTo, grid rows).
    std::vector<Widest> widestTexts;
    bool textsMeasured = false;
    int changedFrom = -1;
    int changedTo = -1;
    bool fitOn = false;
    bool fitStale = false;
    bool fitQueued = false;
};

}  // namespace velmo::shell
