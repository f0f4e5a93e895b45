#pragma once

#include <array>
#include <string>
#include <vector>

namespace velmo::troops {

// One row of a village's farm task grid: its six cells in column order, as the grid holds them.
inline constexpr int kFarmColumns = 6;
using FarmRow = std::array<std::string, kFarmColumns>;

inline constexpr int kFarmNameColumn = 0;        // "Название"
inline constexpr int kFarmXColumn = 1;           // "X"
inline constexpr int kFarmYColumn = 2;           // "Y"
inline constexpr int kFarmPlayerColumn = 3;      // "Игрок"
inline constexpr int kFarmTravelTimeColumn = 4;  // "Время до цели"
inline constexpr int kFarmTaskColumn = 5;        // "Задание"

// The task rows of a grid, row k at index k - 1; the header and the entry row are not among them.
using FarmTaskRows = std::vector<FarmRow>;

}  // namespace velmo::troops
