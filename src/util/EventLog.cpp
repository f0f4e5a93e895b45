#include "util/EventLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Encoding.h"
#include "util/Files.h"
#include "util/Text.h"

namespace velmo::util {

namespace {

constexpr std::string_view kLogFolder = "log";
constexpr int64_t kLogSyncIntervalMs = 2000;

std::string FileLine(std::string_view utf8Line) {
    return Utf8ToCp1251(utf8Line) + "\r\n";
}

std::string LogBase(double days) {
    return std::string(kLogFolder) + "/" + DateTimeText(days, '-');
}

// Gives the file at `from` the first free name of base + suffix, base + " (2)" + suffix, ...:
// link() refuses an existing name, so no earlier file is ever replaced. On success `from` is gone
// and the new name is returned; otherwise `from` stays and the result is empty.
std::string MoveToFreeName(const std::string& from, const std::string& base, std::string_view suffix) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        const std::string to =
            n == 1 ? base + std::string(suffix) : base + " (" + std::to_string(n) + ")" + std::string(suffix);
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return to;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) {
            break;
        }
        // A file system without hard links: take the first free name by rename instead.
        if (std::filesystem::exists(to, ec)) {
            continue;
        }
        if (std::rename(from.c_str(), to.c_str()) == 0) {
            return to;
        }
        break;
    }
    return {};
}

// Days of a file time, in local time as the program's date-times count.
double LocalDays(time_t moment) {
    std::tm local{};
    if (::localtime_r(&moment, &local) == nullptr) {
        return 0;
    }
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

// Finishes one file a killed run left; empty when it belongs to a live run or cannot be finished.
std::string RecoverLogFile(const std::string& file, double now) {
    const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    std::string recovered;
    struct stat st {};
    // A run holds the lock on its file for as long as it lives; the system drops it when the run dies.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const double lastWrite = LocalDays(st.st_mtime);
        std::string tail;
        char last = '\n';
        if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
            tail = "\r\n";  // the kill cut a line: end it, so the note stands on a line of its own
        }
        tail += FileLine(LogLineText(now, kRecoveredLogLine));
        if (WriteAll(fd, tail)) {
            ::fdatasync(fd);
            recovered = MoveToFreeName(file, LogBase(lastWrite), ".txt");
        }
    }
    ::close(fd);
    return recovered;
}

}  // namespace

std::string LogLineText(double now, std::string_view message) {
    std::string line = DateTimeText(now);
    line += " >>> ";
    // Messages quote names and pages from outside: a line break in one would start a line of its
    // own, one that could look like any of the program's.
    line += WithoutControlCharacters(message, '?');
    return line;
}

EventLog::~EventLog() {
    if (fd >= 0) {
        WriteUnwritten();
        ::close(fd);
    }
}

void NoteCutName(EventLog& log, std::string_view name) {
    if (IsCutName(name)) {
        log.LogLineOnce(kNameCutLine);
    }
}

void EventLog::Record(JournalEvent event) {
    if (journal != nullptr && !sealed) {
        event.time = clock.now();
        journal->Record(std::move(event));
    }
}

void EventLog::Sample(const Village& village, int v) {
    if (journal != nullptr && !sealed) {
        journal->Sample(SampleOf(village, v, clock.now()));
    }
}

void EventLog::LogLineOnce(std::string_view message) {
    if (loggedOnce.insert(std::string(message)).second) {
        LogLine(message);
    }
}

void EventLog::LogLine(std::string_view message) {
    if (sealed) {
        return;
    }
    std::string line = LogLineText(clock.now(), message);
    const bool stored = AppendToFile(line);
    const int error = errno;
    Show(std::move(line));
    if (!stored && !writeFailing) {
        writeFailing = true;
        const std::string note = "Журнал не записывается в файл " + path + ": " + WriteErrorText(error) +
                                 "; его строки ждут в памяти и будут записаны, когда запись снова пойдёт";
        std::fprintf(stderr, "velmo_bot: %s\n", note.c_str());
        std::string noteLine = LogLineText(clock.now(), note);
        // The file gets the note too, when it takes lines again: it marks where the wait began.
        KeepUnwritten(noteLine);
        Show(std::move(noteLine));
    }
}

void EventLog::Show(std::string line) {
    // Older lines leave memory in halves, so trimming costs nothing per line on average.
    if (recent.size() >= 2 * kKeptLogLines) {
        recent.erase(recent.begin(),
                     recent.begin() + static_cast<std::ptrdiff_t>(recent.size() - kKeptLogLines));
    }
    recent.push_back(std::move(line));
    if (onAppend) {
        onAppend(recent.back());
    }
}

void EventLog::Clear() {
    recent.clear();
    if (onClear) {
        onClear();
    }
}

bool EventLog::WriteLine(const std::string& line) {
    const std::string bytes = FileLine(line);
    const off_t start = ::lseek(fd, 0, SEEK_END);
    if (WriteAll(fd, bytes)) {
        return true;
    }
    // A line written in part would stand broken in the file, and whole again after it once the
    // kept lines are written: the part goes.
    const int error = errno;
    if (start >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, start);
    }
    errno = error;
    return false;
}

void EventLog::KeepUnwritten(std::string line) {
    if (unwritten.size() >= kUnwrittenLogLines) {
        unwritten.pop_front();
        ++droppedUnwritten;
    }
    unwritten.push_back(std::move(line));
}

bool EventLog::WriteUnwritten() {
    if (droppedUnwritten > 0) {
        const std::string gap = LogLineText(
            clock.now(), "Строк журнала, не дождавшихся записи в файл: " + std::to_string(droppedUnwritten));
        if (!WriteLine(gap)) {
            return false;
        }
        droppedUnwritten = 0;
    }
    while (!unwritten.empty()) {
        if (!WriteLine(unwritten.front())) {
            return false;
        }
        unwritten.pop_front();
    }
    writeFailing = false;
    return true;
}

bool EventLog::AppendToFile(const std::string& line) {
    if (fd < 0) {
        return true;
    }
    // Handed to the system at once: a crash or a kill after this call loses nothing. A sync to the
    // disk costs milliseconds, so it comes at most every few seconds: a power cut may lose the
    // lines of those last seconds.
    const bool waiting = !unwritten.empty() || droppedUnwritten > 0;
    if ((waiting && !WriteUnwritten()) || !WriteLine(line)) {
        const int error = errno;
        KeepUnwritten(line);
        errno = error;
        return false;
    }
    const int64_t nowMs = clock.monotonicMs();
    if (!synced || nowMs - lastSyncMs >= kLogSyncIntervalMs || nowMs < lastSyncMs) {
        ::fdatasync(fd);
        synced = true;
        lastSyncMs = nowMs;
    }
    return true;
}

bool EventLog::OpenFile() {
    if (fd >= 0) {
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::string(kLogFolder), ec);
    // The file is locked before it takes its running name, so a start in the same folder never
    // finds it unlocked and takes it for the file of a killed run.
    std::string temp;
    const int made = CreateTempBeside(std::string(kLogFolder) + "/log", temp, 0644);
    if (made < 0) {
        openFailure = WriteErrorText(ec ? ec.value() : errno);
        return false;
    }
    // Each line goes to the end of the file, whatever else has written to it meanwhile.
    ::fcntl(made, F_SETFL, O_APPEND);
    if (::flock(made, LOCK_EX | LOCK_NB) != 0) {
        openFailure = WriteErrorText(errno);
        ::close(made);
        ::unlink(temp.c_str());
        return false;
    }
    std::string running = MoveToFreeName(temp, LogBase(clock.now()), kRunningLogSuffix);
    if (running.empty()) {
        openFailure = "не удалось дать файлу имя";
        ::close(made);
        ::unlink(temp.c_str());
        return false;
    }
    fd = made;
    path = std::move(running);
    finished = false;
    return true;
}

std::string EventLog::FinishFile() {
    if (fd < 0 || finished) {
        return finished ? path : std::string();
    }
    WriteUnwritten();
    std::string final = MoveToFreeName(path, LogBase(clock.now()), ".txt");
    if (final.empty()) {
        return {};
    }
    finished = true;
    path = std::move(final);
    return path;
}

std::vector<std::string> RecoverLogFiles(double now) {
    std::vector<std::string> recovered;
    std::error_code ec;
    std::filesystem::directory_iterator folder(std::string(kLogFolder), ec);
    if (ec) {
        return recovered;
    }
    std::vector<std::string> left;
    for (const auto& entry : folder) {
        const std::string name = entry.path().filename().string();
        if (std::string_view(name).ends_with(kRunningLogSuffix) && name.front() != '.') {
            left.push_back(std::string(kLogFolder) + "/" + name);
        }
    }
    for (const std::string& file : left) {
        std::string done = RecoverLogFile(file, now);
        if (!done.empty()) {
            recovered.push_back(std::move(done));
        }
    }
    return recovered;
}

std::string WriteLogFile(const std::vector<std::string>& lines, double now) {
    std::error_code ec;
    std::filesystem::create_directories(std::string(kLogFolder), ec);
    const std::string base = LogBase(now);
    // A fresh, exclusive temporary name: a link planted at a name known in advance would otherwise
    // make the log write through it.
    const std::string temp = WriteTempBeside(base + ".txt", Utf8ToCp1251(JoinCrLf(lines)));
    if (temp.empty()) {
        return {};
    }
    std::string written = MoveToFreeName(temp, base, ".txt");
    if (written.empty()) {
        std::remove(temp.c_str());
    }
    return written;
}

}  // namespace velmo::util
