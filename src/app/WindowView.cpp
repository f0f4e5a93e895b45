#include "app/WindowView.h"

#include <QCheckBox>

#include "features/AccountModel.h"
#include "shell/Form1.h"
#include "shell/QtText.h"
#include "shell/StringGrid.h"

namespace velmo::app {

using pages::NewBuildingRow;
using namespace shell;
using features::VillageBox;
using features::VillageButton;
using features::VillageEdit;
using features::VillageGrid;

features::AccountModel& WindowView::model() const {
    return form.account();
}

int WindowView::villagePages() const {
    return model().villagePages();
}

int WindowView::rowCount(int v, VillageGrid grid) const {
    return model().rowCount(v, grid);
}

void WindowView::setRowCount(int v, VillageGrid grid, int rows) {
    model().setRowCount(v, grid, rows);
}

int WindowView::selectedRow(int v, VillageGrid grid) const {
    return model().selectedRow(v, grid);
}

std::string WindowView::cellText(int v, VillageGrid grid, int col, int row) const {
    return model().cellText(v, grid, col, row);
}

void WindowView::setCellText(int v, VillageGrid grid, int col, int row, std::string_view text) {
    model().setCellText(v, grid, col, row, text);
}

void WindowView::removeRow(int v, VillageGrid grid, int row) {
    model().removeRow(v, grid, row);
}

bool WindowView::isChecked(int v, VillageBox box) const {
    return model().isChecked(v, box);
}

void WindowView::setChecked(int v, VillageBox box, bool checked) {
    model().setChecked(v, box, checked);
}

std::string WindowView::editText(int v, VillageEdit edit) const {
    return model().editText(v, edit);
}

void WindowView::setEditText(int v, VillageEdit edit, std::string_view text) {
    model().setEditText(v, edit, text);
}

void WindowView::setEditEnabled(int v, VillageEdit edit, bool enabled) {
    model().setEditEnabled(v, edit, enabled);
}

void WindowView::setButtonEnabled(int v, VillageButton button, bool enabled) {
    model().setButtonEnabled(v, button, enabled);
}

void WindowView::notify(std::string_view message) {
    form.Notify(message);
}

void WindowView::setTaskListVillages(int villageCount) {
    form.StringGrid5->setRowCount(villageCount + 1);
    form.villageOverview().BuildTaskChanged(-1);
}

void WindowView::showTaskListRow(int v, const std::array<std::string, 3>& cells) {
    for (int col = 0; col < static_cast<int>(cells.size()); ++col) {
        form.StringGrid5->setCellText(col, v + 1, cells[col]);
    }
    form.villageOverview().BuildTaskChanged(v);
}

void WindowView::showTime(std::string_view text) {
    form.CurTime->setText(Qs(text));
}

bool WindowView::bonusRim() const {
    return form.settingsModel().settings().bonusRim;
}

void WindowView::showResources(int v) {
    model().RecordsChanged(v);
}

void WindowView::showVillageViews() {
    model().RecordsChanged();
}

void WindowView::showNewBuildings(int v, const std::vector<NewBuildingRow>& rows) {
    model().SetNewBuildings(v, rows);
}

void WindowView::renewNewBuildingLacks() {
    model().RenewNewBuildingLacks();
}

void WindowView::showTroops(int v) {
    model().TroopsRead(v);
}

void WindowView::setFarmStatusRows(int rows) {
    form.StringGrid6->setRowCount(rows);
}

void WindowView::setFarmStatusCell(int col, int row, std::string_view text) {
    form.StringGrid6->setCellText(col, row, text);
}

std::string WindowView::serverName() const {
    return form.settingsModel().settings().serverName;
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
    form.villageOptions().Read();
}

void WindowView::villageNamed(int v) {
    form.villageOptions().VillageNamed(v);
}

}  // namespace velmo::app
