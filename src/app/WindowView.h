#pragma once

#include "app/Initialization.h"

namespace velmo::features {
// Declared only, since this header needs no more than a reference to it; the full type is included
// where the calls are made.
class AccountModel;
}  // namespace velmo::features

namespace velmo::shell {
class TForm1;
}  // namespace velmo::shell

namespace velmo::app {

// The window as the features see it: what the village pages show is the account model's, read
// and changed there; the rest is the window's own controls. Lives no longer than the window.
class WindowView final : public InitializationView {
public:
    // Only binds the reference; the window is not called here.
    explicit WindowView(shell::TForm1& window) : form(window) {}

    // The village pages' state is the account model's.
    int villagePages() const override;
    int rowCount(int v, features::VillageGrid grid) const override;
    void setRowCount(int v, features::VillageGrid grid, int rows) override;
    int selectedRow(int v, features::VillageGrid grid) const override;
    std::string cellText(int v, features::VillageGrid grid, int col, int row) const override;
    void setCellText(int v, features::VillageGrid grid, int col, int row, std::string_view text) override;
    void removeRow(int v, features::VillageGrid grid, int row) override;
    bool isChecked(int v, features::VillageBox box) const override;
    void setChecked(int v, features::VillageBox box, bool checked) override;
    std::string editText(int v, features::VillageEdit edit) const override;
    void setEditText(int v, features::VillageEdit edit, std::string_view text) override;
    void setEditEnabled(int v, features::VillageEdit edit, bool enabled) override;
    void setButtonEnabled(int v, features::VillageButton button, bool enabled) override;
    void notify(std::string_view message) override;

    void buildTasksReset(int villageCount) override;
    void buildTaskChanged(int v) override;
    void showTime(std::string_view text) override;
    bool bonusRim() const override;
    void showResources(int v) override;
    void showVillageViews() override;
    void showNewBuildings(int v, const std::vector<pages::NewBuildingRow>& rows) override;
    void renewNewBuildingLacks() override;
    void showTroops(int v) override;

    void farmEntriesChanged() override;
    void farmEntryChanged(size_t index) override;

    std::string serverName() const override;
    void showProfile(std::string_view text) override;
    void makeVillagePages(int villageCount) override;
    bool deleteOldPage() override;
    void makeVillagePage(int v) override;
    void setVillageCaption(int v, std::string_view name) override;
    void readOptions() override;
    void villageNamed(int v) override;

private:
    // Asks the window for its model on each call instead of storing a second reference.
    features::AccountModel& model() const;

    // Not owned. Being a reference, it cannot be null or be pointed at another window later.
    shell::TForm1& form;
};

}  // namespace velmo::app
