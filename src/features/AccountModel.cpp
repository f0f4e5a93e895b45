/*
 * Answers what each village's page in the window shows, and takes in what the user and the
 * features write there. Cell texts join two sources: the game state, which is only read, and one
 * VillagePageState per village for typed texts, ticks, buttons, farm rows and new buildings. Most
 * setters compare first and emit a signal only on a real change. The records announce nothing
 * themselves, so RecordsChanged or TroopsRead has to be called after they are updated. Reset fits
 * the number of pages to the account, and a village without a page gets empty answers.
 */
#include "features/AccountModel.h"

#include <algorithm>

#include "features/VillageTables.h"
#include "pages/Fields.h"
#include "pages/Troops.h"

namespace velmo::features {

using pages::NewBuildingRow;
using troops::FarmRow;
using troops::kFarmColumns;
using util::GameState;
using util::kTroopCount;

namespace {

constexpr int kFieldRows = 19;   // the header and slots 1..18
constexpr int kCentreRows = 23;  // the header and slots 19..40
constexpr int kResourceRows = 5;
// The extra row is the header, so table row r shows troops[r - 1].
constexpr int kArmyRows = kTroopCount + 1;
constexpr int kArmySendColumn = 2;

constexpr std::array<std::string_view, 4> kResourceNames{"Древесина", "Глина", "Железо", "Зерно"};

}  // namespace

// The lists are built once and live until the program ends, so the returned reference stays valid.
// Their sizes also serve as the column counts: adding a caption widens the table, and the code
// that fills its rows must then supply one more cell.
const std::vector<std::string_view>& HeaderTexts(VillageGrid grid) {
    static const std::vector<std::string_view> kSlots{"id", "Название", "Ресурсов нужно",
                                                      "Ресурсов нехватает", "Время"};
    static const std::vector<std::string_view> kNewBuildings{"id", "Название нового здания", "Ресурсов нужно",
                                                             "Ресурсов нехватает", "Время"};
    static const std::vector<std::string_view> kStock{"", "В час", "В наличии", "Склад"};
    static const std::vector<std::string_view> kArmy{"Тип войск", "Всего", "Отправить"};
    static const std::vector<std::string_view> kFarm{"Название",      "X",      "Y", "Игрок",
                                                     "Время до цели", "Задание"};
    switch (grid) {
        case VillageGrid::Fields:
        case VillageGrid::Centre:
            return kSlots;
        case VillageGrid::Resources:
            return kStock;
        case VillageGrid::NewBuildings:
            return kNewBuildings;
        case VillageGrid::Army:
            return kArmy;
        case VillageGrid::FarmTasks:
            return kFarm;
    }
    // Reached only by a value outside the enumerators; it keeps the returned reference valid even
    // then.
    return kSlots;
}

AccountModel::AccountModel(const GameState& records, QObject* parent) : QObject(parent), state(records) {
    // Village 0's page exists from the start, before any Initialization.
    pages.resize(1);
    // Starting a build stays off until setButtonEnabled allows it; Reset puts it back to off.
    pages[0].buttonEnabled[SlotIndex(VillageButton::StartBuild)] = false;
}

// Village 0 keeps its texts, ticks, send column and farm rows, and the other villages are made
// from it. With villageCount 3 and five farm rows in village 0, villages 1 and 2 each get five
// blank rows while village 0 keeps its own five.
void AccountModel::Reset(int villageCount) {
    if (villageCount < 1) {
        return;
    }
    VillagePageState first = pages.empty() ? VillagePageState{} : std::move(pages[0]);
    // Every village's build task is stopped after an Initialization; village 0's start waits for
    // its end, the others' can be pressed at once.
    first.buttonEnabled[SlotIndex(VillageButton::StartBuild)] = false;
    first.buttonEnabled[SlotIndex(VillageButton::StopBuild)] = false;
    // The texts themselves stay, but from here on they no longer count as typed by the user.
    first.typed = {};
    first.troopsShown = false;
    // Only what is copied below is passed on. The send column, the new-building list and the
    // selection of the other villages start at their defaults.
    VillagePageState copy;
    copy.texts = first.texts;
    copy.editEnabled = first.editEnabled;
    copy.checked = first.checked;
    copy.boxEnabled = first.boxEnabled;
    copy.farmRows.assign(first.farmRows.size(), FarmRow{});
    pages.assign(static_cast<size_t>(villageCount), copy);
    // This has to follow the assign, which replaces every element including the first. The signal
    // goes out last, when all pages are complete.
    pages[0] = std::move(first);
    emit villagesReset(villageCount);
}

int AccountModel::columnCount(VillageGrid grid) const {
    return static_cast<int>(HeaderTexts(grid).size());
}

// Counts include the header row, so an existing page has at least one row in each table, while a
// village without a page has none.
int AccountModel::rowCount(int v, VillageGrid grid) const {
    if (!has(v)) {
        return 0;
    }
    const VillagePageState& page = pages[v];
    switch (grid) {
        case VillageGrid::Fields:
            return kFieldRows;
        case VillageGrid::Centre:
            return kCentreRows;
        case VillageGrid::Resources:
            return kResourceRows;
        case VillageGrid::NewBuildings:
            // An empty list keeps one empty row under the header.
            return static_cast<int>(std::max<size_t>(page.newBuildings.size(), 1)) + 1;
        case VillageGrid::Army:
            return kArmyRows;
        case VillageGrid::FarmTasks:
            return static_cast<int>(page.farmRows.size()) + 1;
    }
    return 0;
}

void AccountModel::setRowCount(int v, VillageGrid grid, int rows) {
    // Only the farm task table is sized by the features; the others follow the records.
    if (!has(v) || grid != VillageGrid::FarmTasks || rows < 1 || rows == rowCount(v, grid)) {
        return;
    }
    // The count passed in includes the header: rows = 6 leaves five farm rows. Growing adds blank
    // rows at the end, and shrinking drops the last ones.
    pages[v].farmRows.resize(static_cast<size_t>(rows - 1));
    emit tableChanged(v, grid);
}

// Row 1 is farmRows[0], and the header cannot be removed. The rows below move up by one, so a
// caller removing several should go from the bottom up.
void AccountModel::removeRow(int v, VillageGrid grid, int row) {
    if (!has(v) || grid != VillageGrid::FarmTasks || row < 1 || row >= rowCount(v, grid)) {
        return;
    }
    std::vector<FarmRow>& rows = pages[v].farmRows;
    rows.erase(rows.begin() + (row - 1));
    emit tableChanged(v, grid);
}

int AccountModel::selectedRow(int v, VillageGrid grid) const {
    return has(v) ? pages[v].selected[SlotIndex(grid)] : -1;
}

void AccountModel::selectRow(int v, VillageGrid grid, int row) {
    if (has(v)) {
        // The row is stored as given, with no range check and no signal, so whoever uses
        // selectedRow has to compare it with the current row count.
        pages[v].selected[SlotIndex(grid)] = row;
    }
}

// Expects a row of at least 1 and a column inside the table, both already checked by cellText.
std::string AccountModel::RecordCell(int v, VillageGrid grid, int col, int row) const {
    // A village the records do not hold (yet) shows empty cells.
    if (v >= std::min(static_cast<int>(state.villageCount), static_cast<int>(state.villages.size()))) {
        return {};
    }
    const util::Village& village = state.villages[v];
    switch (grid) {
        case VillageGrid::Fields:
            return FieldRowCells(village.towns[row])[col];
        case VillageGrid::Centre:
            // The centre continues the slot numbers after the fields: row 1 is slot 19 and row 22
            // is slot 40.
            return CentreRowCells(village.towns[row + 18])[col];
        case VillageGrid::Resources: {
            const util::resource& res = village.resources[row - 1];
            return std::to_string(col == 1 ? res.perHour : col == 2 ? res.stock : res.capacity);
        }
        default:
            return {};
    }
}

std::string AccountModel::cellText(int v, VillageGrid grid, int col, int row) const {
    // All the indexing below relies on this check, including the header lookup and the row - 1
    // conversions.
    if (!has(v) || col < 0 || col >= columnCount(grid) || row < 0 || row >= rowCount(v, grid)) {
        return {};
    }
    if (row == 0) {
        return std::string(HeaderTexts(grid)[col]);
    }
    const VillagePageState& page = pages[v];
    switch (grid) {
        case VillageGrid::Fields:
        case VillageGrid::Centre:
            return RecordCell(v, grid, col, row);
        case VillageGrid::Resources:
            return col == 0 ? std::string(kResourceNames[row - 1]) : RecordCell(v, grid, col, row);
        case VillageGrid::NewBuildings: {
            const size_t entry = static_cast<size_t>(row - 1);
            // An empty list still has row 1 in the table. Its entry is 0, which is not below the
            // size 0, so the cell comes out blank.
            return entry < page.newBuildings.size() ? NewBuildingRowCells(page.newBuildings[entry])[col]
                                                    : std::string();
        }
        case VillageGrid::Army: {
            // Answered before the test of troopsShown, so the amounts to send are visible even
            // while the troop counts are not.
            if (col == kArmySendColumn) {
                return page.sendColumn[row - 1];
            }
            if (!page.troopsShown || v >= static_cast<int>(state.villages.size())) {
                return {};
            }
            const util::army& unit = state.villages[v].troops[row - 1];
            // TroopCaption gets the table row, which counts from 1, while the troops array counts
            // from 0.
            return col == 0 ? pages::TroopCaption(unit, row) : std::to_string(unit.count);
        }
        case VillageGrid::FarmTasks:
            return page.farmRows[row - 1][col];
    }
    return {};
}

// There is deliberately no upper limit on the row: setCellText uses rows past the end to grow the
// farm table, and limits the army table itself.
bool AccountModel::isCellEditable(VillageGrid grid, int col, int row) const {
    return row >= 1 && ((grid == VillageGrid::Army && col == kArmySendColumn) ||
                        (grid == VillageGrid::FarmTasks && col >= 0 && col < kFarmColumns));
}

void AccountModel::setCellText(int v, VillageGrid grid, int col, int row, std::string_view text) {
    if (!has(v) || !isCellEditable(grid, col, row)) {
        return;
    }
    VillagePageState& page = pages[v];
    if (grid == VillageGrid::Army) {
        if (row >= kArmyRows || page.sendColumn[row - 1] == text) {
            return;
        }
        page.sendColumn[row - 1] = text;
    } else {
        // Writing below the last row grows the table, as writing into a grid does.
        if (static_cast<size_t>(row) > page.farmRows.size()) {
            // With two farm rows held, writing to row 5 makes five, and rows 3 and 4 stay blank.
            // The signal is sent even when the written text is empty, because the row count has
            // changed.
            page.farmRows.resize(static_cast<size_t>(row));
        } else if (page.farmRows[row - 1][col] == text) {
            return;
        }
        page.farmRows[row - 1][col] = text;
    }
    emit tableChanged(v, grid);
}

bool AccountModel::isChecked(int v, VillageBox box) const {
    return has(v) && pages[v].checked[SlotIndex(box)];
}

void AccountModel::setChecked(int v, VillageBox box, bool checked) {
    // Setting the value already held emits nothing, so a widget that writes its tick back on
    // controlsChanged does not start an endless round. The enable setters below follow the same
    // rule.
    if (!has(v) || pages[v].checked[SlotIndex(box)] == checked) {
        return;
    }
    pages[v].checked[SlotIndex(box)] = checked;
    emit controlsChanged(v);
}

bool AccountModel::isBoxEnabled(int v, VillageBox box) const {
    return has(v) && pages[v].boxEnabled[SlotIndex(box)];
}

std::string AccountModel::editText(int v, VillageEdit edit) const {
    return has(v) ? pages[v].texts[SlotIndex(edit)] : std::string();
}

// Does not check v; both callers test has(v) first.
void AccountModel::ChangeText(int v, VillageEdit edit, std::string_view text) {
    std::string& held = pages[v].texts[SlotIndex(edit)];
    if (held == text) {
        return;
    }
    held = text;
    emit textChanged(v, edit);
}

void AccountModel::setEditText(int v, VillageEdit edit, std::string_view text) {
    if (has(v)) {
        ChangeText(v, edit, text);
    }
}

void AccountModel::typeText(int v, VillageEdit edit, std::string_view text) {
    if (has(v)) {
        // The mark is set even when the text stays the same. setEditText leaves it alone, so
        // wasTyped tells user input from text the program filled in.
        pages[v].typed[SlotIndex(edit)] = true;
        ChangeText(v, edit, text);
    }
}

bool AccountModel::wasTyped(int v, VillageEdit edit) const {
    return has(v) && pages[v].typed[SlotIndex(edit)];
}

bool AccountModel::isEditEnabled(int v, VillageEdit edit) const {
    return has(v) && pages[v].editEnabled[SlotIndex(edit)];
}

void AccountModel::setEditEnabled(int v, VillageEdit edit, bool enabled) {
    if (!has(v) || pages[v].editEnabled[SlotIndex(edit)] == enabled) {
        return;
    }
    pages[v].editEnabled[SlotIndex(edit)] = enabled;
    emit controlsChanged(v);
}

bool AccountModel::isButtonEnabled(int v, VillageButton button) const {
    return has(v) && pages[v].buttonEnabled[SlotIndex(button)];
}

void AccountModel::setButtonEnabled(int v, VillageButton button, bool enabled) {
    if (!has(v) || pages[v].buttonEnabled[SlotIndex(button)] == enabled) {
        return;
    }
    pages[v].buttonEnabled[SlotIndex(button)] = enabled;
    emit controlsChanged(v);
}

// The army and new-building tables are left out because TroopsRead, SetNewBuildings and
// RenewNewBuildingLacks announce those. The index goes into the signals unchecked.
void AccountModel::RecordsChanged(int v) {
    for (VillageGrid grid : {VillageGrid::Fields, VillageGrid::Centre, VillageGrid::Resources}) {
        emit tableChanged(v, grid);
    }
}

void AccountModel::TroopsRead(int v) {
    if (has(v)) {
        pages[v].troopsShown = true;
        emit tableChanged(v, VillageGrid::Army);
    }
}

void AccountModel::SetNewBuildings(int v, std::vector<NewBuildingRow> rows) {
    if (has(v)) {
        pages[v].newBuildings = std::move(rows);
        emit tableChanged(v, VillageGrid::NewBuildings);
    }
}

void AccountModel::RenewNewBuildingLacks() {
    // The three counts can differ, and v indexes both pages and state.villages, so the smallest
    // one limits the loop. With 3 pages, a villageCount of 3 and 2 records, only villages 0 and 1
    // are renewed.
    const int villages = std::min({static_cast<int>(pages.size()), static_cast<int>(state.villageCount),
                                   static_cast<int>(state.villages.size())});
    for (int v = 0; v < villages; ++v) {
        for (NewBuildingRow& entry : pages[v].newBuildings) {
            // The cost stays as it was read from the page; only the lack and the wait are worked
            // out again from the stock.
            pages::ComputeLack(state.villages[v].resources, entry.cost, entry.lack, entry.waitTime);
        }
    }
    // One signal with -1 stands for all villages, in place of one for each.
    emit tableChanged(-1, VillageGrid::NewBuildings);
}

}  // namespace velmo::features
