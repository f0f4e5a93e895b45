#include "app/WindowView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/Form1.h"
#include "shell/QtText.h"
#include "shell/StringGrid.h"

namespace velmo::app {

using pages::NewBuildingRow;
using namespace shell;

namespace {

bool InRange(int slot, int perVillage) {
    return slot >= 0 && slot < perVillage;
}

}  // namespace

StringGrid* WindowView::Grid(int v, int grid) const {
    const VillageRegistries& pages = form.registries();
    return pages.has(v) && InRange(grid, kGridsPerVillage) ? pages.grid(v, grid) : nullptr;
}

int WindowView::villagePages() const {
    return form.registries().villages();
}

int WindowView::rowCount(int v, int grid) const {
    const StringGrid* g = Grid(v, grid);
    return g != nullptr ? g->rowCount() : 0;
}

void WindowView::setRowCount(int v, int grid, int rows) {
    if (StringGrid* g = Grid(v, grid)) {
        g->setRowCount(rows);
    }
}

int WindowView::selectedRow(int v, int grid) const {
    const StringGrid* g = Grid(v, grid);
    return g != nullptr ? g->selectedRow() : -1;
}

std::string WindowView::cellText(int v, int grid, int col, int row) const {
    const StringGrid* g = Grid(v, grid);
    return g != nullptr ? g->cellText(col, row) : std::string();
}

void WindowView::setCellText(int v, int grid, int col, int row, std::string_view text) {
    if (StringGrid* g = Grid(v, grid)) {
        g->setCellText(col, row, text);
    }
}

void WindowView::removeRow(int v, int grid, int row) {
    if (StringGrid* g = Grid(v, grid)) {
        g->removeRow(row);
    }
}

bool WindowView::isChecked(int v, int box) const {
    const VillageRegistries& pages = form.registries();
    return pages.has(v) && InRange(box, kCheckBoxesPerVillage) && pages.checkBox(v, box)->isChecked();
}

void WindowView::setChecked(int v, int box, bool checked) {
    const VillageRegistries& pages = form.registries();
    if (pages.has(v) && InRange(box, kCheckBoxesPerVillage)) {
        pages.checkBox(v, box)->setChecked(checked);
    }
}

std::string WindowView::editText(int v, int edit) const {
    const VillageRegistries& pages = form.registries();
    return pages.has(v) && InRange(edit, kEditsPerVillage) ? Utf8(pages.edit(v, edit)->text())
                                                           : std::string();
}

void WindowView::setEditText(int v, int edit, std::string_view text) {
    const VillageRegistries& pages = form.registries();
    if (pages.has(v) && InRange(edit, kEditsPerVillage)) {
        pages.edit(v, edit)->setText(Qs(text));
    }
}

void WindowView::setEditEnabled(int v, int edit, bool enabled) {
    const VillageRegistries& pages = form.registries();
    if (pages.has(v) && InRange(edit, kEditsPerVillage)) {
        pages.edit(v, edit)->setEnabled(enabled);
    }
}

void WindowView::setButtonEnabled(int v, int button, bool enabled) {
    const VillageRegistries& pages = form.registries();
    if (pages.has(v) && InRange(button, kButtonsPerVillage)) {
        pages.button(v, button)->setEnabled(enabled);
    }
}

void WindowView::notify(std::string_view message) {
    form.Notify(message);
}

bool WindowView::closing() const {
    return form.closing();
}

void WindowView::setTaskListVillages(int villageCount) {
    form.StringGrid5->setRowCount(villageCount + 1);
}

void WindowView::showTaskListRow(int v, const std::array<std::string, 3>& cells) {
    for (int col = 0; col < static_cast<int>(cells.size()); ++col) {
        form.StringGrid5->setCellText(col, v + 1, cells[col]);
    }
}

void WindowView::showTime(std::string_view text) {
    form.CurTime->setText(Qs(text));
}

bool WindowView::bonusRim() const {
    return form.BonusRim->isChecked();
}

void WindowView::showResources() {
    form.ShowResources();
}

void WindowView::showVillageViews() {
    form.ShowVillageViews();
}

void WindowView::showNewBuildings(int v, const std::vector<NewBuildingRow>& rows) {
    form.ShowNewBuildings(v, rows);
}

void WindowView::setFarmStatusRows(int rows) {
    form.StringGrid6->setRowCount(rows);
}

void WindowView::setFarmStatusCell(int col, int row, std::string_view text) {
    form.StringGrid6->setCellText(col, row, text);
}

std::string WindowView::serverName() const {
    return form.SettingsFromFields().serverName;
}

void WindowView::showProfile(std::string_view text) {
    form.ShowProfile(text);
}

void WindowView::makeVillagePages(int villageCount) {
    form.InitRegistries(villageCount);
}

bool WindowView::deleteOldPage() {
    return form.DeleteOldPage();
}

void WindowView::makeVillagePage(int v) {
    form.MakeVillagePage(v);
}

void WindowView::setVillageCaption(int v, std::string_view name) {
    form.SetVillageCaption(v, name);
}

void WindowView::readOptions() {
    form.ReadOptions();
}

void WindowView::villageNamed(int v) {
    form.VillageNamed(v);
}

}  // namespace velmo::app
