#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/EventLog.h"
#include "util/Files.h"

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
