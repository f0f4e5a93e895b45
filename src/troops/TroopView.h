#pragma once

class TForm1;

// Writes columns 0 and 1 of rows 1..11 of village v's troop grid from its troops table; the
// "Отправить" column is the user's and is never touched.
void ShowTroops(TForm1& form, int v);
