#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Clock;

// The event log: time-stamped lines, only ever appended, cleared as a whole.
// The window's log pane mirrors it through the two listeners. Lines are UTF-8 in memory.
class EventLog {
public:
    explicit EventLog(const Clock& timeSource) : clock(timeSource) {}

    // Appends "<date-time text> >>> <message>".
    void LogLine(std::string_view message);
    void Clear();
    const std::vector<std::string>& lines() const { return all; }

    std::function<void(const std::string& line)> onAppend;
    std::function<void()> onClear;

private:
    const Clock& clock;
    std::vector<std::string> all;
};

// "<date-time text> >>> <message>".
std::string LogLineText(double now, std::string_view message);

// Writes the lines to "log/<date-time text with '-' for ':'>.txt" below the current directory,
// each ended by CR LF, in Windows-1251; creates "log" when missing. A file of that name is never
// overwritten: a second log closed in the same second gets " (2)", " (3)", ... before ".txt".
// Never throws; returns the path written, or an empty text when the file could not be written.
std::string WriteLogFile(const std::vector<std::string>& lines, double now);
