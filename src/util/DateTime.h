#pragma once

#include <string>

namespace velmo::util {

// Date-times are days since 30 December 1899 (local time). The texts are the Russian formats
// the program's messages are made for, whatever the system locale.

// Days of the given local calendar moment.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// "dd.MM.yyyy H:mm:ss", e.g. "05.03.2009 7:04:09"; `timeSeparator` replaces ':' (the log file name uses '-').
std::string DateTimeText(double days, char timeSeparator = ':');

// The window's clock: "Текущее время: " and the date-time text of now.
std::string CurTimeText(double now);

}  // namespace velmo::util
