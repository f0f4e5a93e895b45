#pragma once

#include "app/Initialization.h"

namespace velmo::shell {
class StringGrid;
class TForm1;
}  // namespace velmo::shell

namespace velmo::app {

// The window as the features see it: each call finds the control of a village's slot in the
// window's registries, or the window's own control, and reads or writes it. Lives no longer than
// the window.
class WindowView final : public InitializationView {
public:
    explicit WindowView(shell::TForm1& window) : form(window) {}

    int villagePages() const override;
    int rowCount(int v, int grid) const override;
    void setRowCount(int v, int grid, int rows) override;
    int selectedRow(int v, int grid) const override;
    std::string cellText(int v, int grid, int col, int row) const override;
    void setCellText(int v, int grid, int col, int row, std::string_view text) override;
    void removeRow(int v, int grid, int row) override;
    bool isChecked(int v, int box) const override;
    void setChecked(int v, int box, bool checked) override;
    std::string editText(int v, int edit) const override;
    void setEditText(int v, int edit, std::string_view text) override;
    void setEditEnabled(int v, int edit, bool enabled) override;
    void setButtonEnabled(int v, int button, bool enabled) override;
    void notify(std::string_view message) override;
    bool closing() const override;

    void setTaskListVillages(int villageCount) override;
    void showTaskListRow(int v, const std::array<std::string, 3>& cells) override;
    void showTime(std::string_view text) override;
    bool bonusRim() const override;
    void showResources() override;
    void showVillageViews() override;
    void showNewBuildings(int v, const std::vector<pages::NewBuildingRow>& rows) override;

    void setFarmStatusRows(int rows) override;
    void setFarmStatusCell(int col, int row, std::string_view text) override;

    std::string serverName() const override;
    void showProfile(std::string_view text) override;
    void makeVillagePages(int villageCount) override;
    bool deleteOldPage() override;
    void makeVillagePage(int v) override;
    void setVillageCaption(int v, std::string_view name) override;
    void readOptions() override;
    void villageNamed(int v) override;

private:
    // The grid of a village's slot; null when the village has no page or the slot no grid.
    shell::StringGrid* Grid(int v, int grid) const;

    shell::TForm1& form;
};

}  // namespace velmo::app
