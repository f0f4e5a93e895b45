#pragma once

#include <array>

namespace velmo::features {

// The controls of a village page by kind, each kind its own type: a grid cannot be named where an
// edit is meant. Shared by the account model, which holds what they show, the window, which makes
// them, and the features, which name the ones they read and change.

enum class VillageSheet { Ferms, Center, Farm };  // the pages of `Village`

enum class VillageGrid {
    Fields,        // StringGrid1
    Centre,        // StringGrid2
    Resources,     // StringGrid3
    NewBuildings,  // StringGrid4
    Army,          // VillageArmy
    FarmTasks,     // FarmTask
};

enum class VillageEdit {
    Queue,       // OrderConstruction
    Proportion,  // Proportional
};

enum class VillageLabel {
    Queue,       // OrderConstLabel
    Proportion,  // ProportionLabel
    Army,        // VillageArmyLabel
    FarmTasks,   // FarmTaskLabel
};

enum class VillageButton {
    StartBuild,
    StopBuild,
    AddAuto,
    Refresh,
    GetArmy,
    AddFarmTask,
    DelFarmTask,
    SaveFarmTask,
    LoadFarmTask,
    SendArmy,
    StopFarm,
};

enum class VillageBox {
    AutoProportion,
    SendCom,
    SendParal,
    FarmPodkrep,
    FarmNapadenie,
    FarmNabeg,
};

// Every slot of a kind, in order, for the code that walks them all.
inline constexpr std::array kVillageSheets{VillageSheet::Ferms, VillageSheet::Center, VillageSheet::Farm};
inline constexpr std::array kVillageGrids{VillageGrid::Fields,    VillageGrid::Centre,
                                          VillageGrid::Resources, VillageGrid::NewBuildings,
                                          VillageGrid::Army,      VillageGrid::FarmTasks};
inline constexpr std::array kVillageEdits{VillageEdit::Queue, VillageEdit::Proportion};
inline constexpr std::array kVillageLabels{VillageLabel::Queue, VillageLabel::Proportion, VillageLabel::Army,
                                           VillageLabel::FarmTasks};
inline constexpr std::array kVillageButtons{
    VillageButton::StartBuild,  VillageButton::StopBuild,    VillageButton::AddAuto,
    VillageButton::Refresh,     VillageButton::GetArmy,      VillageButton::AddFarmTask,
    VillageButton::DelFarmTask, VillageButton::SaveFarmTask, VillageButton::LoadFarmTask,
    VillageButton::SendArmy,    VillageButton::StopFarm};
inline constexpr std::array kVillageBoxes{VillageBox::AutoProportion, VillageBox::SendCom,
                                          VillageBox::SendParal,      VillageBox::FarmPodkrep,
                                          VillageBox::FarmNapadenie,  VillageBox::FarmNabeg};

// A slot's place among its kind, for the tables kept per kind.
template <typename Slot>
constexpr int SlotIndex(Slot slot) {
    return static_cast<int>(slot);
}

}  // namespace velmo::features
