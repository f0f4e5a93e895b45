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

private:
    int made = 0;
};

// The copy operations that give a new control the look of village 0's control of its slot.
// Each also copies the accessible name. Handlers are not copied here: the window connects every
// copy to the handler its slot shares.
void CopyPageControlLook(const QTabWidget& from, QTabWidget& to);
// A sheet's caption is its window title; the caller shows it as the tab text.
void CopySheetLook(const QWidget& from, QWidget& to);
void CopyGridLook(const StringGrid& from, StringGrid& to);
void CopyEditLook(const QLineEdit& from, QLineEdit& to);
void CopyLabelLook(const QLabel& from, QLabel& to);
void CopyButtonLook(const QPushButton& from, QPushButton& to);
void CopyCheckBoxLook(const QCheckBox& from, QCheckBox& to);

}  // namespace velmo::shell
