#pragma once

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class StringGrid;

// Controls per village in each registry.
inline constexpr int kSheetsPerVillage = 3;
inline constexpr int kGridsPerVillage = 6;
inline constexpr int kEditsPerVillage = 2;
inline constexpr int kLabelsPerVillage = 4;
inline constexpr int kButtonsPerVillage = 11;
inline constexpr int kCheckBoxesPerVillage = 6;

// Slots of the inner sheets (the pages of `Village`).
inline constexpr int kFermsSheet = 0;   // "Фермы, рудники"
inline constexpr int kCenterSheet = 1;  // "Центр Деревни"
inline constexpr int kFarmSheet = 2;    // "Отправка войск"

// Grid slots.
inline constexpr int kFieldGrid = 0;        // StringGrid1
inline constexpr int kCentreGrid = 1;       // StringGrid2
inline constexpr int kResourceGrid = 2;     // StringGrid3
inline constexpr int kNewBuildingGrid = 3;  // StringGrid4
inline constexpr int kArmyGrid = 4;         // VillageArmy
inline constexpr int kFarmTaskGrid = 5;     // FarmTask

// Edit slots.
inline constexpr int kQueueEdit = 0;       // OrderConstruction
inline constexpr int kProportionEdit = 1;  // Proportional

// Label slots.
inline constexpr int kQueueLabel = 0;       // OrderConstLabel
inline constexpr int kProportionLabel = 1;  // ProportionLabel
inline constexpr int kArmyLabel = 2;        // VillageArmyLabel
inline constexpr int kFarmTaskLabel = 3;    // FarmTaskLabel

// Button slots.
inline constexpr int kStartBuildButton = 0;
inline constexpr int kStopBuildButton = 1;
inline constexpr int kAddAutoButton = 2;
inline constexpr int kRefreshButton = 3;
inline constexpr int kGetArmyButton = 4;
inline constexpr int kAddFarmTaskButton = 5;
inline constexpr int kDelFarmTaskButton = 6;
inline constexpr int kSaveFarmTaskButton = 7;
inline constexpr int kLoadFarmTaskButton = 8;
inline constexpr int kSendArmyButton = 9;
inline constexpr int kStopFarmButton = 10;

// Check box slots.
inline constexpr int kAutoProportionBox = 0;
inline constexpr int kSendComBox = 1;
inline constexpr int kSendParalBox = 2;
inline constexpr int kFarmPodkrepBox = 3;
inline constexpr int kFarmNapadenieBox = 4;
inline constexpr int kFarmNabegBox = 5;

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

    // Villages whose controls are registered.
    int villages() const { return static_cast<int>(villageSheets.size()); }
    bool has(int v) const { return v >= 0 && v < villages(); }

    QWidget* sheet(int v) const { return villageSheets[v]; }
    QTabWidget* pageControl(int v) const { return villagePageControls[v]; }
    QWidget* innerSheet(int v, int k) const { return villageInnerSheets[v * kSheetsPerVillage + k]; }
    StringGrid* grid(int v, int k) const { return villageGrids[v * kGridsPerVillage + k]; }
    QLineEdit* edit(int v, int k) const { return villageEdits[v * kEditsPerVillage + k]; }
    QLabel* label(int v, int k) const { return villageLabels[v * kLabelsPerVillage + k]; }
    QPushButton* button(int v, int k) const { return villageButtons[v * kButtonsPerVillage + k]; }
    QCheckBox* checkBox(int v, int k) const { return villageCheckBoxes[v * kCheckBoxesPerVillage + k]; }

    // Sizes every registry for `villageCount` villages, all entries empty.
    void Resize(int villageCount);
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
