#include "util/EventLog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Encoding.h"
#include "util/Files.h"

std::string LogLineText(double now, std::string_view message) {
    std::string line = DateTimeText(now);
    line += " >>> ";
    line += message;
    return line;
}

void EventLog::LogLine(std::string_view message) {
    all.push_back(LogLineText(clock.now(), message));
    if (onAppend) {
        onAppend(all.back());
    }
}

void EventLog::Clear() {
    all.clear();
    if (onClear) {
        onClear();
    }
}

std::string WriteLogFile(const std::vector<std::string>& lines, double now) {
    std::error_code ec;
    std::filesystem::create_directories("log", ec);
    const std::string base = "log/" + DateTimeText(now, '-');
    const std::string temp = base + ".tmp-" + std::to_string(::getpid());
    if (!WriteFileAtomically(temp, Utf8ToCp1251(JoinCrLf(lines)))) {
        return {};
    }
    // link() refuses an existing name, so a log closed in the same second as an earlier one
    // takes the next free name instead of replacing it.
    std::string written;
    for (int n = 1; n < 1000 && written.empty(); ++n) {
        std::string path = n == 1 ? base + ".txt" : base + " (" + std::to_string(n) + ").txt";
        if (::link(temp.c_str(), path.c_str()) == 0) {
            written = path;
        } else if (errno == EEXIST) {
            continue;
        } else if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
            // A file system without hard links: take the first free name by rename instead.
            if (std::filesystem::exists(path, ec)) {
                continue;
            }
            if (std::rename(temp.c_str(), path.c_str()) == 0) {
                return path;
            }
            break;
        } else {
            break;
        }
    }
    std::remove(temp.c_str());
    return written;
}
