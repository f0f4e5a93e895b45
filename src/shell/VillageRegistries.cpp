#include "shell/VillageRegistries.h"

#include <algorithm>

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

void VillageRegistries::Set(int v, const VillageRegistries& page) {
    villageSheets[v] = page.sheet(0);
    villagePageControls[v] = page.pageControl(0);
    const auto place = [v](auto& registry, const auto& from, int perVillage) {
        std::copy_n(from.begin(), perVillage, registry.begin() + static_cast<std::ptrdiff_t>(v) * perVillage);
    };
    place(villageInnerSheets, page.villageInnerSheets, kSheetsPerVillage);
    place(villageGrids, page.villageGrids, kGridsPerVillage);
    place(villageEdits, page.villageEdits, kEditsPerVillage);
    place(villageLabels, page.villageLabels, kLabelsPerVillage);
    place(villageButtons, page.villageButtons, kButtonsPerVillage);
    place(villageCheckBoxes, page.villageCheckBoxes, kCheckBoxesPerVillage);
}

void CopyGridState(const StringGrid& from, StringGrid& to) {
    to.setFont(from.font());
    to.setDefaultColWidth(from.defaultColWidth());
    to.setDefaultRowHeight(from.defaultRowHeight());
    to.setColumnCount(from.colCount());
    to.setRowCount(from.rowCount());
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
}

void CopyEditState(const QLineEdit& from, QLineEdit& to) {
    to.setEnabled(from.isEnabled());
    to.setMaxLength(from.maxLength());
    to.setText(from.text());
    to.setFont(from.font());
}

void CopyLabelState(const QLabel& from, QLabel& to) {
    to.setText(from.text());
    to.setFont(from.font());
}

void CopyCheckBoxState(const QCheckBox& from, QCheckBox& to) {
    to.setChecked(from.isChecked());
    to.setEnabled(from.isEnabled());
}

}  // namespace velmo::shell
