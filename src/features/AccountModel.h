#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "features/VillagePagesView.h"
#include "features/VillageSlots.h"
#include "pages/VillageCentre.h"
#include "troops/FarmRow.h"
#include "util/Records.h"

namespace velmo::features {

// What one village's page shows besides the game records: what the user typed or chose, what the
// features set, and the new buildings last read. Defaults are those of a fresh page.
struct VillagePageState {
    std::array<std::string, kVillageEdits.size()> texts{"", "90/100/70/50"};
    std::array<bool, kVillageEdits.size()> editEnabled{true, true};
    std::array<bool, kVillageBoxes.size()> checked{false, true, false, false, false, true};
    std::array<bool, kVillageBoxes.size()> boxEnabled{true, true, true, false, true, true};
    std::array<bool, kVillageButtons.size()> buttonEnabled{true, false, true, true, true, true,
                                                           true, true,  true, true, true};
    // The current row of each table as the page last reported it; -1 for none.
    std::array<int, kVillageGrids.size()> selected{-1, -1, -1, -1, -1, -1};
    // The troop table's "Отправить" column, row k at index k - 1: the user's, never the server's.
    std::array<std::string, util::kTroopCount> sendColumn{};
    // Whether the troop table shows the village's troops: only once they were read.
    bool troopsShown = false;
    // The farm task table below its header: the task rows, then the entry row the user types a
    // new target into (the table always has one).
    std::vector<troops::FarmRow> farmRows{troops::FarmRow{}};
    // The new-building list as last read; lack and wait follow the stock.
    std::vector<pages::NewBuildingRow> newBuildings;
    // Per edit, whether the user has typed into it since the village's page state was made.
    std::array<bool, kVillageEdits.size()> typed{};
};

// The account as the program holds it between the game records and the window: per village what
// its page shows (queue, proportion, the boxes, which commands can be pressed, the troops to send,
// the farm task rows, the new buildings), and the tables' cells, which are worked out from the
// game records whenever they are asked for; no cell text is stored for them. The features read and
// change the account here only; the window shows it, and shows a village's page only once it is
// looked at. Every change is announced, so whatever shows it follows.
//
// Table coordinates count from 0, the header row and column included, as the grids show them.
class AccountModel : public QObject, public virtual VillagePagesView {
    Q_OBJECT

public:
    explicit AccountModel(const util::GameState& records, QObject* parent = nullptr);

    // A fresh page state for each of `villageCount` villages. Village 0's state is kept (its page
    // is the window's own and stays what the user left it), except that neither build command can
    // be pressed yet; the others start from village 0's boxes, from the queue and proportion texts
    // village 0 has now, and from an empty farm table of village 0's size.
    void Reset(int villageCount);
    const VillagePageState& page(int v) const { return pages[v]; }

    // VillagePagesView.
    int villagePages() const override { return static_cast<int>(pages.size()); }
    int rowCount(int v, VillageGrid grid) const override;
    void setRowCount(int v, VillageGrid grid, int rows) override;
    int selectedRow(int v, VillageGrid grid) const override;
    std::string cellText(int v, VillageGrid grid, int col, int row) const override;
    void setCellText(int v, VillageGrid grid, int col, int row, std::string_view text) override;
    void removeRow(int v, VillageGrid grid, int row) override;
    bool isChecked(int v, VillageBox box) const override;
    void setChecked(int v, VillageBox box, bool checked) override;
    std::string editText(int v, VillageEdit edit) const override;
    void setEditText(int v, VillageEdit edit, std::string_view text) override;
    void setEditEnabled(int v, VillageEdit edit, bool enabled) override;
    void setButtonEnabled(int v, VillageButton button, bool enabled) override;

    int columnCount(VillageGrid grid) const;
    bool isEditEnabled(int v, VillageEdit edit) const;
    bool isBoxEnabled(int v, VillageBox box) const;
    bool isButtonEnabled(int v, VillageButton button) const;
    // Whether a cell can be typed into: the troops to send and the farm tasks, below the header.
    bool isCellEditable(VillageGrid grid, int col, int row) const;

    // What the user does on a shown page, told by the page: a text typed (the user's own from now
    // on), a current row moved.
    void typeText(int v, VillageEdit edit, std::string_view text);
    void selectRow(int v, VillageGrid grid, int row);

    // The game records changed: the tables worked out from them (fields, centre, stock, and the
    // lacks of the new buildings) show them anew. `v` is the village whose records changed, -1
    // for every village.
    void RecordsChanged(int v = -1);
    // Village v's troops were read: its troop table shows them from now on.
    void TroopsRead(int v);
    // Village v's new-building list as just read.
    void SetNewBuildings(int v, std::vector<pages::NewBuildingRow> rows);
    // What each new building lacks, and how long that takes, from every village's current stock.
    void RenewNewBuildingLacks();

    // Whether the user typed into village v's edit since its state was made.
    bool wasTyped(int v, VillageEdit edit) const;

signals:
    // A queue or proportion text changed (the user's typing included).
    void textChanged(int v, VillageEdit edit);
    // A box, an edit's or a command's enabled state changed.
    void controlsChanged(int v);
    // A table's cells or rows changed; v == -1: the table of every village.
    void tableChanged(int v, VillageGrid grid);
    // Reset made fresh page states.
    void villagesReset(int villageCount);

private:
    bool has(int v) const { return v >= 0 && v < static_cast<int>(pages.size()); }
    std::string RecordCell(int v, VillageGrid grid, int col, int row) const;
    void ChangeText(int v, VillageEdit edit, std::string_view text);

    const util::GameState& state;
    std::vector<VillagePageState> pages;
};

// The texts of the tables' fixed header row.
const std::vector<std::string_view>& HeaderTexts(VillageGrid grid);

}  // namespace velmo::features
