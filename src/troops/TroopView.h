#pragma once

#include "shell/VillagePagesView.h"

struct GameState;

// Writes columns 0 and 1 of rows 1..11 of village v's troop grid from its troops table; the
// "Отправить" column is the user's and is never touched.
void ShowTroops(VillagePagesView& view, const GameState& state, int v);
