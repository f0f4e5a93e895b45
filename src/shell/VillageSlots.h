#pragma once

namespace velmo::shell {

// The slots of a village page: which control of a kind a number names. Shared by the window,
// which makes the controls, and the features, which name the controls they show or read.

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

}  // namespace velmo::shell
