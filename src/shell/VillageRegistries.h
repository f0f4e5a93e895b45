#pragma once

#include <array>
#include <vector>

#include "features/VillageSlots.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace velmo::shell {

class StringGrid;

using features::kVillageBoxes;
using features::kVillageButtons;
using features::kVillageEdits;
using features::kVillageGrids;
using features::kVillageLabels;
using features::kVillageSheets;
using features::SlotIndex;
using features::VillageBox;
using features::VillageButton;
using features::VillageEdit;
using features::VillageGrid;
using features::VillageLabel;
using features::VillageSheet;

// The controls of one village page, by slot.
struct VillagePageControls {
    QWidget* sheet = nullptr;
    QTabWidget* pageControl = nullptr;
    std::array<QWidget*, kVillageSheets.size()> innerSheets{};
    std::array<StringGrid*, kVillageGrids.size()> grids{};
    std::array<QLineEdit*, kVillageEdits.size()> edits{};
    std::array<QLabel*, kVillageLabels.size()> labels{};
    std::array<QPushButton*, kVillageButtons.size()> buttons{};
    std::array<QCheckBox*, kVillageBoxes.size()> boxes{};

    QWidget* innerSheet(VillageSheet k) const { return innerSheets[SlotIndex(k)]; }
    StringGrid* grid(VillageGrid k) const { return grids[SlotIndex(k)]; }
    QLineEdit* edit(VillageEdit k) const { return edits[SlotIndex(k)]; }
    QLabel* label(VillageLabel k) const { return labels[SlotIndex(k)]; }
    QPushButton* button(VillageButton k) const { return buttons[SlotIndex(k)]; }
    QCheckBox* checkBox(VillageBox k) const { return boxes[SlotIndex(k)]; }
};

// The pages of the villages, by village. A village's page is made when it is first looked at, so
// most villages of a large account have none: until one is made, its entry is empty and nothing
// may read it. Village 0's page is the window's own, made with the window.
class VillageRegistries {
public:
    // Villages there is room for, whether their pages are made or not.
    int villages() const { return static_cast<int>(pages.size()); }
    // Whether village v's page is made (its tab's sheet comes first, empty until then).
    bool has(int v) const { return v >= 0 && v < villages() && pages[v].pageControl != nullptr; }

    const VillagePageControls& page(int v) const { return pages[v]; }
    QWidget* sheet(int v) const { return pages[v].sheet; }
    QTabWidget* pageControl(int v) const { return pages[v].pageControl; }
    QWidget* innerSheet(int v, VillageSheet k) const { return pages[v].innerSheet(k); }
    StringGrid* grid(int v, VillageGrid k) const { return pages[v].grid(k); }
    QLineEdit* edit(int v, VillageEdit k) const { return pages[v].edit(k); }
    QLabel* label(int v, VillageLabel k) const { return pages[v].label(k); }
    QPushButton* button(int v, VillageButton k) const { return pages[v].button(k); }
    QCheckBox* checkBox(int v, VillageBox k) const { return pages[v].checkBox(k); }

    // Room for `villageCount` villages, no page made.
    void Resize(int villageCount);
    // Village v's page is `page`.
    void Set(int v, const VillagePageControls& page) { pages[v] = page; }
    // Village v's tab has the sheet its page will be made in.
    void SetSheet(int v, QWidget* sheet) { pages[v].sheet = sheet; }

private:
    std::vector<VillagePageControls> pages;
};

}  // namespace velmo::shell
