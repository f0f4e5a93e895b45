#pragma once

#include <vector>

#include "shell/VillageSlots.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace velmo::shell {

class StringGrid;

// Every village's controls, village after village: slot k of village v is entry
// v * perVillage + k. Village 0's entries are the window's own controls, the others the copies
// made for villages 1 and on. Entries are set by the window only; everyone else reads them.
struct VillageRegistries {
    std::vector<QWidget*> villageSheets;
    std::vector<QTabWidget*> villagePageControls;
    std::vector<QWidget*> villageInnerSheets;
    std::vector<StringGrid*> villageGrids;
    std::vector<QLineEdit*> villageEdits;
    std::vector<QLabel*> villageLabels;
    std::vector<QPushButton*> villageButtons;
    std::vector<QCheckBox*> villageCheckBoxes;

    // Villages whose pages are made, in village order: the pages of an account are made a few
    // at a time, and until a village's page is made its slots are empty and nothing may read them.
    int villages() const { return made; }
    bool has(int v) const { return v >= 0 && v < villages(); }
    // Villages the registries have room for, made or not.
    int capacity() const { return static_cast<int>(villageSheets.size()); }
    // Village v's controls are all registered; v must be the first village not yet made.
    void MarkMade(int v) { made = v + 1; }

    QWidget* sheet(int v) const { return villageSheets[v]; }
    QTabWidget* pageControl(int v) const { return villagePageControls[v]; }
    QWidget* innerSheet(int v, int k) const { return villageInnerSheets[v * kSheetsPerVillage + k]; }
    StringGrid* grid(int v, int k) const { return villageGrids[v * kGridsPerVillage + k]; }
    QLineEdit* edit(int v, int k) const { return villageEdits[v * kEditsPerVillage + k]; }
    QLabel* label(int v, int k) const { return villageLabels[v * kLabelsPerVillage + k]; }
    QPushButton* button(int v, int k) const { return villageButtons[v * kButtonsPerVillage + k]; }
    QCheckBox* checkBox(int v, int k) const { return villageCheckBoxes[v * kCheckBoxesPerVillage + k]; }

    // Sizes every registry for `villageCount` villages, all entries empty and none made.
    void Resize(int villageCount);
    // Puts village 0's controls of `page` into village v's slots; it does not mark v made.
    void Set(int v, const VillageRegistries& page);

private:
    int made = 0;
};

// What a new village page takes from the template page's control of the same slot when it is
// made: the state the template has at that moment, not its place, which the page's own layouts
// give. Handlers are not copied here: the window connects every copy to the handler its slot shares.
// A grid takes its shape, column widths, font and only its headers (row 0 and column 0).
void CopyGridState(const StringGrid& from, StringGrid& to);
void CopyEditState(const QLineEdit& from, QLineEdit& to);
void CopyLabelState(const QLabel& from, QLabel& to);
void CopyCheckBoxState(const QCheckBox& from, QCheckBox& to);

}  // namespace velmo::shell
