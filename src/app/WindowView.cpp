/*
 * Passes each call of the features' view interface on to the window, and keeps no data of its own
 * beyond the reference to that window. Calls about a village page's grids, boxes, edits and
 * buttons go to the account model. The rest go to the task list, the village overview, the farm
 * status list, the settings model, the options or the window itself. Calls that report a change
 * mostly carry only an index or a count, not the new data.
 */
#include "app/WindowView.h"

#include <QCheckBox>

#include "features/AccountModel.h"
#include "shell/Form1.h"
#include "shell/QtText.h"

namespace velmo::app {

using pages::NewBuildingRow;
using namespace shell;
using features::VillageBox;
using features::VillageButton;
using features::VillageEdit;
using features::VillageGrid;

// Asked of the window on each call, so no pointer is cached here. The const methods can use it
// too: a const WindowView does not make the window behind its reference const.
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

// Column comes before row here and in setCellText. Both are plain ints, so swapped arguments would
// compile and name another cell.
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

// Starts no command: the wiring listens to the box's clicked signal, which Qt emits for the user's
// click and not for a change made by the program. A caller that needs the command's effect must
// bring it about itself.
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

// Two views show the build tasks, so both must hear of a reset. The -1 is no village's index, as
// villages count from 0: the reset concerns no single one.
void WindowView::buildTasksReset(int villageCount) {
    form.buildTaskList().TasksReset(villageCount);
    form.villageOverview().BuildTaskChanged(-1);
}

void WindowView::buildTaskChanged(int v) {
    form.buildTaskList().TaskChanged(v);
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

// Passes no entries: the status list was given the automation's own farm tasks in
// WireFarmCommands.
void WindowView::farmEntriesChanged() {
    form.farmStatusList().EntriesChanged();
}

// The index is that of a farm entry, not of a village.
void WindowView::farmEntryChanged(size_t index) {
    form.farmStatusList().EntryChanged(index);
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
    // The name read from the village's own page: the task list's row shows it.
    form.buildTaskList().TaskChanged(v);
    form.villageOptions().VillageNamed(v);
}

}  // namespace velmo::app
