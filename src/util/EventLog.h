#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/JournalEvent.h"

namespace velmo::util {

class Clock;

// How many recent lines the log keeps in memory, and the window's log pane shows: enough to
// scroll back over several hours of a busy run. The file of the run keeps every line.
inline constexpr size_t kKeptLogLines = 5000;

// The file of a run that is still going: "log/" + the date-time text of its start (':' written
// as '-') + this suffix, " (2)" and on before it when the name is taken. It gets its final name
// when the run ends, or at the next start when the run was killed.
inline constexpr std::string_view kRunningLogSuffix = ".running.txt";

// How many lines the log holds in memory while its file does not take them (a full disk, a lost
// permission), to write them once it does; older ones beyond this are counted, not kept.
inline constexpr size_t kUnwrittenLogLines = 50000;

// The last line of a file finished at the next start.
inline constexpr std::string_view kRecoveredLogLine =
    "Журнал восстановлен при следующем запуске: программа была завершена, не закрыв его";

// The event log: time-stamped lines, only ever appended, cleared as a whole. The window's log pane
// mirrors it through the two listeners. Lines are UTF-8 in memory and Windows-1251 on disk.
//
// On disk, every line goes into the run's file the moment it is logged (appended and handed to
// the system at once, so a crash or a kill loses nothing; synced to the disk at most every two
// seconds); a clear of the pane leaves the file
// as it is, so the file holds every line of the run. The memory keeps only recent lines, so a run
// of weeks stays flat.
class EventLog {
public:
    explicit EventLog(const Clock& timeSource) : clock(timeSource) {}
    // Closes the file without finishing it: a run that never finishes its file left it to be
    // recovered.
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Appends "<date-time text> >>> <message>" (LogLineText).
    void LogLine(std::string_view message);
    void Clear();
    // LogLine, unless this log has logged the same message through LogLineOnce before: for a
    // note that would otherwise repeat on every page.
    void LogLineOnce(std::string_view message);
    // The recent lines, oldest first: every line since the last Clear, or at least the last
    // kKeptLogLines of them (at most twice as many).
    const std::vector<std::string>& lines() const { return recent; }

    // The journal beside the log, when the program keeps one: the parts that log what happens also
    // report it here as a record. Events are stamped with the log's clock; none is taken once the
    // log is sealed.
    JournalSink* journal = nullptr;
    void Record(JournalEvent event);
    void Sample(const Village& village, int v);

    std::function<void(const std::string& line)> onAppend;
    std::function<void()> onClear;

    // Starts this run's file below "log" (created when missing), named by the clock's now and
    // kRunningLogSuffix. False when it cannot be made (openProblem() says why); the log then lives
    // in memory only.
    bool OpenFile();
    const std::string& openProblem() const { return openFailure; }
    // A line the file does not take is kept in memory (at most kUnwrittenLogLines) and written,
    // in order, before the next line that it takes, or when the file is finished. The first line
    // that fails adds a line to the log and to the standard error that says why; so does the
    // first one after writing came back and failed again.
    // The file's name now: the running name, the final one once finished, empty when none.
    const std::string& filePath() const { return path; }
    // Gives the run's file its final name, "log/" + the date-time text of now with '-' for ':' +
    // ".txt" (" (2)" and on before ".txt" when taken). Lines logged later still go into it. Returns
    // the name, or an empty text when there is no file or it could not be renamed. Never throws.
    std::string FinishFile();
    // From here on no line is taken, neither into memory nor into the file: the program is
    // closing, and what the exchanges it interrupts would report (aborted transfers, pages that
    // did not come) is the close, not the server's doing.
    void Seal() { sealed = true; }
    bool isSealed() const { return sealed; }

private:
    // Writes the lines kept from earlier failures, then `line`; false (and `line` kept) when the
    // file does not take them.
    bool AppendToFile(const std::string& line);
    // One line into the file whole, or nothing of it; errno tells why not.
    bool WriteLine(const std::string& line);
    bool WriteUnwritten();
    void KeepUnwritten(std::string line);
    void Show(std::string line);

    const Clock& clock;
    std::vector<std::string> recent;
    std::set<std::string, std::less<>> loggedOnce;
    int fd = -1;
    std::string path;
    bool finished = false;
    bool sealed = false;
    bool synced = false;
    int64_t lastSyncMs = 0;
    std::string openFailure;
    std::deque<std::string> unwritten;
    size_t droppedUnwritten = 0;
    bool writeFailing = false;
};

// Logs kNameCutLine (util/Text.h) through LogLineOnce when CleanName cut `name`.
void NoteCutName(EventLog& log, std::string_view name);

// "<date-time text> >>> <message>", every control character of the message written as '?', so a
// message is always one line.
std::string LogLineText(double now, std::string_view message);

// Finishes the files that runs killed before their end left in "log": each gets a last line
// (kRecoveredLogLine, stamped `now`) and its final name, made from the time of its last write as
// if the run had closed then. A file whose run is still going is left alone: its run holds a lock
// on it for as long as it lives. Returns the final names. Never throws.
std::vector<std::string> RecoverLogFiles(double now);

// Writes the lines to "log/<date-time text with '-' for ':'>.txt" below the current directory,
// each ended by CR LF, in Windows-1251; creates "log" when missing. A file of that name is never
// overwritten: a second log closed in the same second gets " (2)", " (3)", ... before ".txt".
// Never throws; returns the path written, or an empty text when the file could not be written.
std::string WriteLogFile(const std::vector<std::string>& lines, double now);

}  // namespace velmo::util
