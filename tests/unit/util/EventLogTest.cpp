#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Encoding.h"
#include "util/EventLog.h"
#include "util/Files.h"
#include "util/Text.h"

using namespace velmo::util;

TEST(EventLog, AppendsTimeStampedLines) {
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 4, 9));
    EventLog log(clock);
    std::vector<std::string> shown;
    log.onAppend = [&](const std::string& line) { shown.push_back(line); };
    log.LogLine("Логин успешен");
    log.LogLine("");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "05.03.2009 7:04:09 >>> Логин успешен");
    EXPECT_EQ(log.lines()[1], "05.03.2009 7:04:09 >>> ");
    EXPECT_EQ(shown, log.lines());
}

TEST(EventLog, ClearEmptiesLinesAndTellsThePane) {
    ManualClock clock(1);
    EventLog log(clock);
    bool cleared = false;
    log.onClear = [&] { cleared = true; };
    log.LogLine("a");
    log.Clear();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(cleared);
}

TEST(WriteLogFile, CreatesDirectoryAndWritesCp1251CrLf) {
    TempDir dir;
    double moment = EncodeDateTime(2009, 3, 5, 7, 4, 9);
    std::string path = WriteLogFile({"05.03.2009 7:04:09 >>> Вся информация получена", "x"}, moment);
    EXPECT_EQ(path, "log/05.03.2009 7-04-09.txt");
    auto bytes = ReadWholeFile(path);
    ASSERT_TRUE(bytes);
    // "Вся" in Windows-1251 is C2 F1 FF.
    EXPECT_EQ(*bytes,
              "05.03.2009 7:04:09 >>> \xC2\xF1\xFF \xE8\xED\xF4\xEE\xF0\xEC\xE0\xF6\xE8\xFF "
              "\xEF\xEE\xEB\xF3\xF7\xE5\xED\xE0\r\nx\r\n");
}

TEST(WriteLogFile, KeepsAnEarlierLogOfTheSameSecond) {
    TempDir dir;
    double moment = EncodeDateTime(2009, 3, 5, 7, 4, 9);
    std::string first = WriteLogFile({"first"}, moment);
    std::string second = WriteLogFile({"second"}, moment);
    std::string third = WriteLogFile({"third"}, moment);
    EXPECT_EQ(first, "log/05.03.2009 7-04-09.txt");
    EXPECT_EQ(second, "log/05.03.2009 7-04-09 (2).txt");
    EXPECT_EQ(third, "log/05.03.2009 7-04-09 (3).txt");
    EXPECT_EQ(*ReadWholeFile(first), "first\r\n");
    EXPECT_EQ(*ReadWholeFile(second), "second\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("log"), {}), 3);
}

TEST(WriteLogFile, ReportsAFileThatCannotBeWrittenWithoutThrowing) {
    TempDir dir;
    // A plain file named "log" leaves no room for the directory.
    ASSERT_TRUE(WriteFileAtomically("log", "not a directory"));
    EXPECT_EQ(WriteLogFile({"line"}, 1), "");
}

namespace {

std::string FileText(const std::string& path) {
    return Cp1251ToUtf8(ReadWholeFile(path).value_or("<unreadable>"));
}

// Sets a file's modification time to a local calendar moment.
void SetModified(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const struct timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(EventLogFile, WritesEveryLineAsItIsLoggedAndKeepsThemAcrossAClear) {
    TempDir dir;
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 4, 9));
    EventLog log(clock);
    ASSERT_TRUE(log.OpenFile());
    const std::string running = log.filePath();
    EXPECT_EQ(running, "log/05.03.2009 7-04-09" + std::string(kRunningLogSuffix));
    log.LogLine("Логин успешен");
    // On disk at once, in the program's encoding: a kill now loses nothing.
    EXPECT_EQ(*ReadWholeFile(running),
              "05.03.2009 7:04:09 >>> \xCB\xEE\xE3\xE8\xED \xF3\xF1\xEF\xE5\xF8\xE5\xED\r\n");
    log.Clear();  // the Initialization clears the pane; the file keeps what came before
    log.LogLine("Вся информация получена");

    clock.set(EncodeDateTime(2009, 3, 6, 18, 30, 0));
    const std::string finished = log.FinishFile();
    EXPECT_EQ(finished, "log/06.03.2009 18-30-00.txt");
    EXPECT_FALSE(std::filesystem::exists(running));
    log.LogLine("после закрытия");  // an operation the close interrupted still reports into the file
    EXPECT_EQ(FileText(finished),
              "05.03.2009 7:04:09 >>> Логин успешен\r\n05.03.2009 7:04:09 >>> Вся информация получена\r\n"
              "06.03.2009 18:30:00 >>> после закрытия\r\n");
}

TEST(EventLogFile, AMessageWithLineBreaksCannotForgeALine) {
    TempDir dir;
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 4, 9));
    EventLog log(clock);
    ASSERT_TRUE(log.OpenFile());
    // A village name from a hostile server, quoted in a message of the program's.
    log.LogLine("Деревня Велесово\r\n01.01.2009 0:00:00 >>> Пароль неверен\u2028x: готово");
    const std::string text = FileText(log.filePath());
    EXPECT_EQ(text,
              "05.03.2009 7:04:09 >>> Деревня Велесово??01.01.2009 0:00:00 >>> Пароль неверен?x: готово\r\n");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].find('\n'), std::string::npos);
}

TEST(EventLog, ACutNameIsNotedOnceARun) {
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 4, 9));
    EventLog log(clock);
    NoteCutName(log, CleanName("Велесово"));
    EXPECT_TRUE(log.lines().empty());
    for (int k = 0; k < 3; ++k) {
        NoteCutName(log, CleanName(std::string(300, 'N')));
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "05.03.2009 7:04:09 >>> " + std::string(kNameCutLine));
}

TEST(EventLogFile, TwoRunsOfOneSecondGetFilesOfTheirOwn) {
    TempDir dir;
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 4, 9));
    EventLog first(clock);
    EventLog second(clock);
    ASSERT_TRUE(first.OpenFile());
    ASSERT_TRUE(second.OpenFile());
    EXPECT_NE(first.filePath(), second.filePath());
    first.LogLine("first");
    second.LogLine("second");
    EXPECT_EQ(first.FinishFile(), "log/05.03.2009 7-04-09.txt");
    EXPECT_EQ(second.FinishFile(), "log/05.03.2009 7-04-09 (2).txt");
    EXPECT_EQ(FileText("log/05.03.2009 7-04-09 (2).txt"), "05.03.2009 7:04:09 >>> second\r\n");
}

TEST(EventLogFile, AFileLeftByAKilledRunIsFinishedAtTheNextStart) {
    TempDir dir;
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 4, 9));
    std::string left;
    {
        // A run that ends without closing: its file keeps the name it had while the run went on.
        EventLog killed(clock);
        ASSERT_TRUE(killed.OpenFile());
        killed.LogLine("Начато строительство");
        left = killed.filePath();
    }
    // A kill in the middle of a write leaves a line without its ending.
    {
        std::FILE* out = std::fopen(left.c_str(), "ab");
        ASSERT_NE(out, nullptr);
        std::fputs(Utf8ToCp1251("05.03.2009 7:05:00 >>> Отпр").c_str(), out);
        std::fclose(out);
    }
    SetModified(left, 2009, 3, 5, 7, 5, 0);
    EventLog alive(clock);  // a run still going in the same folder keeps its file
    ASSERT_TRUE(alive.OpenFile());

    clock.set(EncodeDateTime(2009, 3, 7, 9, 0, 0));
    const std::vector<std::string> recovered = RecoverLogFiles(clock.now());
    // Named by its last line's moment, as if the run had closed then.
    ASSERT_EQ(recovered, std::vector<std::string>{"log/05.03.2009 7-05-00.txt"});
    EXPECT_FALSE(std::filesystem::exists(left));
    const std::vector<std::string> lines = SplitLines(FileText(recovered[0]));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "05.03.2009 7:04:09 >>> Начато строительство");
    EXPECT_EQ(lines[1], "05.03.2009 7:05:00 >>> Отпр");
    EXPECT_EQ(lines[2], "07.03.2009 9:00:00 >>> " + std::string(kRecoveredLogLine));
    EXPECT_TRUE(std::filesystem::exists(alive.filePath()));
    EXPECT_TRUE(RecoverLogFiles(clock.now()).empty());
}

TEST(EventLogFile, MemoryKeepsRecentLinesWhileTheFileKeepsAll) {
    TempDir dir;
    ManualClock clock(1);
    EventLog log(clock);
    ASSERT_TRUE(log.OpenFile());
    const size_t total = 3 * kKeptLogLines + 7;
    for (size_t i = 0; i < total; ++i) {
        log.LogLine(std::to_string(i));
    }
    EXPECT_GE(log.lines().size(), kKeptLogLines);
    EXPECT_LE(log.lines().size(), 2 * kKeptLogLines);
    EXPECT_EQ(log.lines().back(), LogLineText(1, std::to_string(total - 1)));
    EXPECT_EQ(SplitLines(FileText(log.filePath())).size(), total);
}

TEST(EventLogFile, ALogThatCannotOpenItsFileStillLogs) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically("log", "not a directory"));
    ManualClock clock(1);
    EventLog log(clock);
    EXPECT_FALSE(log.OpenFile());
    log.LogLine("a");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.FinishFile(), "");
    EXPECT_TRUE(RecoverLogFiles(1).empty());
}

// A link planted at a name a log file may take is never written through: the file takes the next
// free name, and the link and what it leads to stay as they were.
TEST(WriteLogFile, APlantedLinkCannotRedirectIt) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directory("log");
    ASSERT_TRUE(WriteFileAtomically("outside.txt", "not yours"));
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 4, 9));
    const std::string base = "log/05.03.2009 7-04-09";
    const std::string planted[] = {base + ".txt", base + std::string(kRunningLogSuffix), base + " (2).txt"};
    fs::create_symlink("../outside.txt", planted[0]);
    fs::create_symlink("../outside.txt", planted[1]);
    fs::create_symlink("../missing.txt", planted[2]);

    EXPECT_EQ(WriteLogFile({"line"}, clock.now()), base + " (3).txt");
    EXPECT_EQ(FileText(base + " (3).txt"), "line\r\n");

    EventLog log(clock);
    ASSERT_TRUE(log.OpenFile());
    EXPECT_EQ(log.filePath(), base + " (2)" + std::string(kRunningLogSuffix));
    log.LogLine("a");
    EXPECT_EQ(log.FinishFile(), base + " (4).txt");
    log.LogLine("b");
    EXPECT_EQ(SplitLines(FileText(log.filePath())).size(), 2u);

    EXPECT_EQ(FileText("outside.txt"), "not yours");
    EXPECT_FALSE(fs::exists("missing.txt"));
    for (const std::string& link : planted) {
        EXPECT_TRUE(fs::is_symlink(link)) << link;
    }
}

namespace {

// Files of this process may grow to `bytes` only while it lives: a write beyond fails as on a full
// disk (EFBIG instead of ENOSPC), with no signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousAction = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousAction);
    }

private:
    rlimit previous{};
    void (*previousAction)(int) = nullptr;
};

// What the process writes to its standard error while the object lives, through a pipe: a file,
// as gtest's own capture uses, would meet the size limit too.
class StderrPipe {
public:
    StderrPipe() {
        if (::pipe(ends) == 0) {
            saved = ::dup(STDERR_FILENO);
            ::dup2(ends[1], STDERR_FILENO);
        }
    }
    ~StderrPipe() { Release(); }
    std::string Take() {
        Release();
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

private:
    void Release() {
        if (saved >= 0) {
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
            ::close(ends[1]);
            saved = -1;
        }
    }
    int ends[2] = {-1, -1};
    int saved = -1;
};

}  // namespace

// A file that stops taking lines loses none: the first failure is said once, in the log and on the
// standard error, with its reason; the lines wait in memory and go into the file, in order and
// whole, once it takes lines again.
TEST(EventLogFile, LinesTheFileDoesNotTakeWaitAndAreWrittenLater) {
    TempDir dir;
    ManualClock clock(EncodeDateTime(2009, 3, 5, 7, 4, 9));
    EventLog log(clock);
    ASSERT_TRUE(log.OpenFile());
    log.LogLine("первая");
    const std::string first = FileText(log.filePath());
    {
        const FileSizeLimit full(std::filesystem::file_size(log.filePath()) + 10);
        StderrPipe stderrPipe;
        log.LogLine("вторая, длиннее десяти байт");
        log.LogLine("третья");
        const std::string said = stderrPipe.Take();
        EXPECT_NE(said.find("Журнал не записывается в файл " + log.filePath() +
                            ": файл больше разрешённого размера"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("третья"), std::string::npos);
        // Nothing of them in the file, not even a part of a line.
        EXPECT_EQ(FileText(log.filePath()), first);
        ASSERT_EQ(log.lines().size(), 4u);  // the two lines and the one that says why, in the pane
        EXPECT_NE(log.lines()[2].find("ждут в памяти"), std::string::npos);
    }
    log.LogLine("четвёртая");
    const std::string text = FileText(log.filePath());
    const std::vector<std::string> expected = {"первая", "вторая, длиннее десяти байт",
                                               "Журнал не записывается", "третья", "четвёртая"};
    size_t at = 0;
    for (const std::string& part : expected) {
        SCOPED_TRACE(part);
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found + part.size();
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}
