#include "shell/VillageRegistries.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "shell/StringGrid.h"

namespace velmo::shell {

void VillageRegistries::Resize(int villageCount) {
    const auto n = static_cast<size_t>(villageCount < 0 ? 0 : villageCount);
    villageSheets.assign(n, nullptr);
    villagePageControls.assign(n, nullptr);
    villageInnerSheets.assign(n * kSheetsPerVillage, nullptr);
    villageGrids.assign(n * kGridsPerVillage, nullptr);
    villageEdits.assign(n * kEditsPerVillage, nullptr);
    villageLabels.assign(n * kLabelsPerVillage, nullptr);
    villageButtons.assign(n * kButtonsPerVillage, nullptr);
    villageCheckBoxes.assign(n * kCheckBoxesPerVillage, nullptr);
    made = 0;
}

namespace {

void CopyPlace(const QWidget& from, QWidget& to) {
    to.setGeometry(from.geometry());
    to.setSizePolicy(from.sizePolicy());
    to.setAccessibleName(from.accessibleName());
}

}  // namespace

void CopyPageControlLook(const QTabWidget& from, QTabWidget& to) {
    CopyPlace(from, to);
    to.setTabPosition(from.tabPosition());
    to.show();
}

void CopySheetLook(const QWidget& from, QWidget& to) {
    CopyPlace(from, to);
    to.setWindowTitle(from.windowTitle());
}

void CopyGridLook(const StringGrid& from, StringGrid& to) {
    CopyPlace(from, to);
    to.setFont(from.font());
    to.setHorizontalScrollBarPolicy(from.horizontalScrollBarPolicy());
    to.setVerticalScrollBarPolicy(from.verticalScrollBarPolicy());
    to.setDefaultColWidth(from.defaultColWidth());
    to.setDefaultRowHeight(from.defaultRowHeight());
    to.setColumnCount(from.colCount());
    to.setRowCount(from.rowCount());
    to.setSelectionBehavior(from.selectionBehavior());
    to.setSelectionMode(from.selectionMode());
    to.setEditable(from.editable());
    to.setFixedCols(from.fixedCols());
    to.setFixedRows(from.fixedRows());
    // Only the headers travel: row 0 and column 0. The other cells start empty and are filled
    // by the readers and views of the village the grid belongs to.
    for (int col = 0; col < from.colCount(); ++col) {
        to.setColumnWidth(col, from.columnWidth(col));
        to.setCell(col, 0, from.cell(col, 0));
    }
    for (int row = 0; row < from.rowCount(); ++row) {
        to.setCell(0, row, from.cell(0, row));
    }
    to.show();
}

void CopyEditLook(const QLineEdit& from, QLineEdit& to) {
    CopyPlace(from, to);
    to.setEnabled(from.isEnabled());
    to.setMaxLength(from.maxLength());
    to.setText(from.text());
    to.setFont(from.font());
    to.setEchoMode(from.echoMode());
    to.show();
}

void CopyLabelLook(const QLabel& from, QLabel& to) {
    CopyPlace(from, to);
    to.setText(from.text());
    to.setFont(from.font());
    to.setWordWrap(from.wordWrap());
    to.show();
}

void CopyButtonLook(const QPushButton& from, QPushButton& to) {
    // The enabled state stays the new button's own: copies start enabled whatever the template's,
    // and the page that makes them sets the few that depend on the village.
    CopyPlace(from, to);
    to.setText(from.text());
    to.show();
}

void CopyCheckBoxLook(const QCheckBox& from, QCheckBox& to) {
    CopyPlace(from, to);
    to.setChecked(from.isChecked());
    to.setEnabled(from.isEnabled());
    to.setText(from.text());
    to.show();
}

}  // namespace velmo::shell
