#include <algorithm>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "troops/FarmFiles.h"
#include "util/Files.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a fresh temporary directory as the current directory.
class FarmFiles : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "troops-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(dir);
    }

    // Every regular file below the directory, relative to it.
    std::vector<std::string> AllFiles() const {
        std::vector<std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(dir)) {
            if (item.is_regular_file()) {
                files.push_back(fs::relative(item.path(), dir).generic_string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path previous;
    fs::path dir;
};

FarmRow Task(int n) {
    const std::string k = std::to_string(n);
    return {"Цель " + k, k, "-" + k, "Игрок " + k, "0:0" + k + ":00", "t1=" + k + "&c=4&"};
}

FarmTaskRows Tasks(int count) {
    FarmTaskRows rows;
    for (int n = 1; n <= count; ++n) {
        rows.push_back(Task(n));
    }
    return rows;
}

struct NameCase {
    const char* name;
    std::string village;
    std::string safe;
};

TEST(FarmFileSafeName, KeepsEveryNameInsideTheFarmDirectory) {
    const NameCase cases[] = {
        {"plain", "Alpha", "Alpha"},
        {"cyrillic", "Деревня 1", "Деревня 1"},
        {"parent and slash", "../x", "__x"},
        {"slash", "a/b", "a_b"},
        {"backslash", "a\\b", "a_b"},
        {"parent alone", "..", "_"},
        {"dot alone", ".", "_"},
        {"empty", "", "_"},
        {"drive colon", "con:", "con_"},
        {"three dots", "a...b", "a_.b"},
        {"forbidden set", "<>\"|?*", "______"},
        {"separator reserved", "Al#pha1", "Al_pha1"},
        {"NUL and tab", std::string("a\0b\tc", 5), "a_b_c"},
        {"C1 control",
         "a\xC2\x85"
         "b",
         "a_b"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FarmFileSafeName(c.village), c.safe);
    }
}

TEST(FarmTaskFilePath, SeparatesTheRowOnlyAfterADigit) {
    EXPECT_EQ(FarmTaskFilePath("Alpha", 2), "farm/Alpha2.txt");
    EXPECT_EQ(FarmTaskFilePath("Alpha1", 2), "farm/Alpha1#2.txt");
    EXPECT_NE(FarmTaskFilePath("Alpha", 12), FarmTaskFilePath("Alpha1", 2));
    EXPECT_EQ(PlainFarmTaskFilePath("Alpha1", 2), "farm/Alpha12.txt");
}

struct BytesCase {
    const char* name;
    std::string bytes;
    FarmRow row;
};

TEST(FarmRowFromFileBytes, SplitsAtAnyLineEndingAndMarksEmptyLines) {
    const BytesCase cases[] = {
        {"CR LF lines", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", {"a", "b", "c", "d", "e", "f"}},
        {"mixed endings, last line open", "a\rb\nc\r\nd", {"a", "b", "c", "d", "", ""}},
        {"empty lines become a blank", "a\r\n\r\nc\r\n", {"a", " ", "c", "", "", ""}},
        {"lines beyond the sixth dropped", "1\n2\n3\n4\n5\n6\n7\n8\n", {"1", "2", "3", "4", "5", "6"}},
        {"LF CR is two endings", "a\n\rb", {"a", " ", "b", "", "", ""}},
        {"empty file", "", {"", "", "", "", "", ""}},
        {"Windows-1251", "\xC4\xE5\xF0\xE5\xE2\xED\xFF\r\n", {"Деревня", "", "", "", "", ""}},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FarmRowFromFileBytes(c.bytes), c.row);
    }
}

TEST_F(FarmFiles, SavesSixCrLfLinesInWindows1251PerRow) {
    const FarmTaskRows rows = {{"Деревня", "-12", "7", "", "0:05:23", "t1=10&t4=all&c=4&"}, Task(2), Task(3)};
    const FarmSaveReport report = SaveFarmTaskFiles("Alpha", rows);
    EXPECT_TRUE(report.logLines.empty());
    ASSERT_EQ(report.files.size(), 3u);
    EXPECT_EQ(AllFiles(),
              (std::vector<std::string>{"farm/Alpha1.txt", "farm/Alpha2.txt", "farm/Alpha3.txt"}));
    EXPECT_EQ(
        ReadWholeFile("farm/Alpha1.txt"),
        std::string("\xC4\xE5\xF0\xE5\xE2\xED\xFF\r\n-12\r\n7\r\n\r\n0:05:23\r\nt1=10&t4=all&c=4&\r\n"));
}

TEST_F(FarmFiles, LoadBringsRowsBackWithABlankForAnEmptyCell) {
    FarmTaskRows rows = Tasks(3);
    rows[1][kFarmPlayerColumn] = "";
    SaveFarmTaskFiles("Alpha", rows);
    const FarmLoadReport loaded = LoadFarmTaskFiles("Alpha");
    EXPECT_TRUE(loaded.logLines.empty());
    FarmTaskRows expected = rows;
    expected[1][kFarmPlayerColumn] = " ";
    EXPECT_EQ(loaded.rows, expected);
}

TEST_F(FarmFiles, ALineBreakInACellDoesNotShiftTheOtherCells) {
    FarmTaskRows rows = {Task(1)};
    rows[0][kFarmNameColumn] = "Цель\r\nвторая строка";
    SaveFarmTaskFiles("Alpha", rows);
    const FarmLoadReport loaded = LoadFarmTaskFiles("Alpha");
    ASSERT_EQ(loaded.rows.size(), 1u);
    EXPECT_EQ(loaded.rows[0][kFarmNameColumn], "Цель  вторая строка");
    EXPECT_EQ(loaded.rows[0][kFarmTaskColumn], Task(1)[kFarmTaskColumn]);
}

TEST_F(FarmFiles, ASmallerSaveLeavesHigherRowsInPlace) {
    SaveFarmTaskFiles("Alpha", Tasks(4));
    FarmTaskRows two = {Task(7), Task(8)};
    SaveFarmTaskFiles("Alpha", two);
    const FarmLoadReport loaded = LoadFarmTaskFiles("Alpha");
    EXPECT_EQ(loaded.rows, (FarmTaskRows{Task(7), Task(8), Task(3), Task(4)}));
}

TEST_F(FarmFiles, LoadStopsAtTheFirstMissingRow) {
    SaveFarmTaskFiles("Alpha", Tasks(4));
    fs::remove("farm/Alpha3.txt");
    EXPECT_EQ(LoadFarmTaskFiles("Alpha").rows, (FarmTaskRows{Task(1), Task(2)}));
    EXPECT_TRUE(LoadFarmTaskFiles("Beta").rows.empty());
}

TEST_F(FarmFiles, HostileVillageNamesWriteOnlyInsideFarm) {
    const std::vector<std::string> names = {"../x", "a/b", "a\\b", "..", "con:", "../../etc/passwd"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const FarmSaveReport report = SaveFarmTaskFiles(name, {Task(1)});
        EXPECT_TRUE(report.logLines.empty());
        EXPECT_EQ(LoadFarmTaskFiles(name).rows, FarmTaskRows{Task(1)});
    }
    for (const std::string& file : AllFiles()) {
        SCOPED_TRACE(file);
        EXPECT_EQ(fs::path(file).parent_path(), fs::path("farm"));
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / "x1.txt"));
}

TEST_F(FarmFiles, VillagesWhoseNamesEndInDigitsKeepTheirFilesApart) {
    const FarmTaskRows alpha = Tasks(12);
    const FarmTaskRows alpha1 = {Task(21), Task(22)};
    SaveFarmTaskFiles("Alpha", alpha);
    SaveFarmTaskFiles("Alpha1", alpha1);
    EXPECT_EQ(LoadFarmTaskFiles("Alpha").rows, alpha);
    EXPECT_EQ(LoadFarmTaskFiles("Alpha1").rows, alpha1);
}

TEST_F(FarmFiles, FilesInThePlainFormAreStillRead) {
    fs::create_directory("farm");
    ASSERT_TRUE(WriteFileAtomically("farm/Alpha11.txt",
                                    "\xD6\xE5\xEB\xFC\r\n1\r\n2\r\nP\r\n0:01:00\r\nt1=1&c=4&\r\n"));
    ASSERT_TRUE(WriteFileAtomically("farm/Alpha12.txt", "B\n3\n4\nQ\n0:02:00\nt2=1&c=4&"));
    const FarmLoadReport plain = LoadFarmTaskFiles("Alpha1");
    EXPECT_EQ(plain.rows, (FarmTaskRows{{"Цель", "1", "2", "P", "0:01:00", "t1=1&c=4&"},
                                        {"B", "3", "4", "Q", "0:02:00", "t2=1&c=4&"}}));

    // Once the village has saved in the current form, the plain files (which may be another
    // village's) are no longer mixed in.
    SaveFarmTaskFiles("Alpha1", {Task(5)});
    EXPECT_EQ(LoadFarmTaskFiles("Alpha1").rows, FarmTaskRows{Task(5)});
}

TEST_F(FarmFiles, ARowThatCannotBeWrittenIsLoggedAndTheOthersAreSaved) {
    fs::create_directories("farm/Alpha2.txt");  // a directory where the file should go
    const FarmSaveReport report = SaveFarmTaskFiles("Alpha", Tasks(3));
    ASSERT_EQ(report.files.size(), 3u);
    EXPECT_TRUE(report.files[0].ok);
    EXPECT_FALSE(report.files[1].ok);
    EXPECT_TRUE(report.files[2].ok);
    EXPECT_EQ(report.logLines,
              std::vector<std::string>{"Не удалось записать файл задания на фарм: farm/Alpha2.txt"});
    EXPECT_EQ(AllFiles(), (std::vector<std::string>{"farm/Alpha1.txt", "farm/Alpha3.txt"}));

    const FarmLoadReport loaded = LoadFarmTaskFiles("Alpha");
    EXPECT_EQ(loaded.rows, (FarmTaskRows{Task(1), Task(3)}));
    EXPECT_EQ(loaded.logLines,
              std::vector<std::string>{"Не удалось прочитать файл задания на фарм: farm/Alpha2.txt"});
}

TEST_F(FarmFiles, AFarmPathThatIsAFileFailsEveryRowWithALogLine) {
    ASSERT_TRUE(WriteFileAtomically("farm", "not a directory"));
    const FarmSaveReport report = SaveFarmTaskFiles("Alpha", Tasks(2));
    ASSERT_EQ(report.files.size(), 2u);
    EXPECT_FALSE(report.files[0].ok);
    EXPECT_FALSE(report.files[1].ok);
    EXPECT_EQ(report.logLines.size(), 3u);
    EXPECT_EQ(report.logLines[0], "Не удалось создать папку farm");
}

TEST_F(FarmFiles, NoTaskRowsWritesNothing) {
    const FarmSaveReport report = SaveFarmTaskFiles("Alpha", {});
    EXPECT_TRUE(report.files.empty());
    EXPECT_TRUE(AllFiles().empty());
}

}  // namespace
