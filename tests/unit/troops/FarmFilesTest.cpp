/*
 * Checks that farm task rows survive the trip to disk and back, one Windows-1251 text file per row
 * in a relative farm directory. The first tests pin the naming and line-splitting rules on plain
 * strings. The fixture tests save rows, change what lies on disk, load again and compare rows,
 * files and log lines. Since the paths are relative, the fixture moves the whole process into a
 * temporary directory, so two of its tests must not run at once in one process.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "troops/FarmFiles.h"
#include "util/Files.h"

using velmo::util::ReadFileChecked;
using velmo::util::ReadWholeFile;
using velmo::util::WriteFileAtomically;
using namespace velmo::troops;

namespace fs = std::filesystem;

namespace {

// Each test works in a fresh temporary directory as the current directory.
class FarmFiles : public ::testing::Test {
protected:
    // The old directory is noted first: gtest runs TearDown even after a failed assertion here,
    // and it has to know where to return.
    void SetUp() override {
        previous = fs::current_path();
        // mkdtemp writes the generated name over the X's in place, so dir is taken from pattern
        // after the call.
        std::string pattern = (fs::temp_directory_path() / "troops-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leave the directory before removing it; otherwise the process would stand in a deleted
        // one and the next SetUp could not read its current path.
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
        // Directory iteration has no defined order, so the list is sorted to compare with
        // literals.
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path previous;
    fs::path dir;
};

// The cells follow the column order name, x, y, player, travel time, task, and differ from each
// other, so a shifted cell shows. Task(12) has the travel time "0:012:00", which does no harm
// because the files hold cells as text.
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

// The village is a std::string because one case has a NUL byte inside.
struct NameCase {
    const char* name;
    std::string village;
    std::string safe;
};

// A pair of dots becomes one underscore and so does each other forbidden character: "../x" gives
// "_", "_", "x", while in "a...b" the third dot stays. An empty name still yields "_". A two-byte
// C1 control counts as one character.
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

// Without the separator, row 12 of "Alpha" and row 2 of "Alpha1" would both be farm/Alpha12.txt. A
// village name cannot supply the "#" itself, since FarmFileSafeName replaces it.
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

// A line that is present but empty becomes a blank, while a line the file lacks stays an empty
// string. The ending of the last line opens no further line, so "a\r\n\r\nc\r\n" fills three
// cells.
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
    // The empty player cell still takes a line of its own, which keeps the two cells after it in
    // place.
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
    // The round trip is not exact: the empty cell is written as an empty line, and reading turns
    // that into a blank.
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
    // CR and LF each become a blank, hence two of them. Written as they are, they would push the
    // second half of the name into the x column.
    EXPECT_EQ(loaded.rows[0][kFarmNameColumn], "Цель  вторая строка");
    EXPECT_EQ(loaded.rows[0][kFarmTaskColumn], Task(1)[kFarmTaskColumn]);
}

TEST_F(FarmFiles, ASmallerSaveLeavesHigherRowsInPlace) {
    SaveFarmTaskFiles("Alpha", Tasks(4));
    FarmTaskRows two = {Task(7), Task(8)};
    SaveFarmTaskFiles("Alpha", two);
    const FarmLoadReport loaded = LoadFarmTaskFiles("Alpha");
    // Saving two rows writes files 1 and 2 and deletes nothing, so the load runs on into the old
    // rows 3 and 4.
    EXPECT_EQ(loaded.rows, (FarmTaskRows{Task(7), Task(8), Task(3), Task(4)}));
}

TEST_F(FarmFiles, LoadStopsAtTheFirstMissingRow) {
    SaveFarmTaskFiles("Alpha", Tasks(4));
    fs::remove("farm/Alpha3.txt");
    // Loading counts up from 1 and ends at the first number without a file, so Alpha4.txt is not
    // reached although it exists.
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
    // AllFiles sees just what lies below dir, so the directory above needs its own check.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "x1.txt"));
}

TEST_F(FarmFiles, VillagesWhoseNamesEndInDigitsKeepTheirFilesApart) {
    // Twelve rows are needed for the clash: rows 11 and 12 of "Alpha" have the plain names of rows
    // 1 and 2 of "Alpha1".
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
    // The plain farm/Alpha12.txt is still on disk, yet it does not follow as row 2.
    EXPECT_EQ(LoadFarmTaskFiles("Alpha1").rows, FarmTaskRows{Task(5)});
}

// A file a load skips keeps its number: the rows are written around it, none is lost, and a later
// load brings no row twice.
TEST_F(FarmFiles, AFileThatCannotBeReadKeepsItsNumberAndIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    // Each case puts something unreadable at row 2, between two good rows. A blocking open of the
    // FIFO would wait for a writer that does not come, so the test would hang there. The oversized
    // file is one byte over the cap.
    const Case cases[] = {
        {"folder", [] { fs::create_directories("farm/Alpha2.txt"); }, "это не обычный файл"},
        {"FIFO", [] { ASSERT_EQ(::mkfifo("farm/Alpha2.txt", 0644), 0); }, "это не обычный файл"},
        {"oversized",
         [] { ASSERT_TRUE(WriteFileAtomically("farm/Alpha2.txt", std::string(kFarmFileCap + 1, 'x'))); },
         "файл больше 1 МБ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left files behind, among them Alpha4.txt, which would be loaded here
        // too.
        fs::remove_all("farm");
        ASSERT_TRUE(SaveFarmTaskFiles("Alpha", {Task(1), Task(9), Task(3)}).logLines.empty());
        fs::remove("farm/Alpha2.txt");
        c.make();
        const auto type = fs::symlink_status("farm/Alpha2.txt").type();
        // Bytes are compared just for the regular file; the limit is twice the cap because that
        // file exceeds the cap itself.
        const std::string before =
            type == fs::file_type::regular ? ReadFileChecked("farm/Alpha2.txt", 2 * kFarmFileCap).bytes : "";

        const FarmLoadReport loaded = LoadFarmTaskFiles("Alpha");
        // Unlike a missing number, an unreadable one does not end the load: it goes on to row 3.
        EXPECT_EQ(loaded.rows, (FarmTaskRows{Task(1), Task(3)}));
        ASSERT_EQ(loaded.logLines.size(), 1u);
        EXPECT_EQ(loaded.logLines[0].rfind("Не удалось прочитать файл задания на фарм: farm/Alpha2.txt (", 0),
                  0u);
        EXPECT_NE(loaded.logLines[0].find(c.reason), std::string::npos);

        FarmTaskRows edited = loaded.rows;
        edited.push_back(Task(4));
        const FarmSaveReport saved = SaveFarmTaskFiles("Alpha", edited);
        // The three rows take the numbers 1, 3 and 4, stepping over the occupied 2, so the second
        // row goes back to the file it came from.
        ASSERT_EQ(saved.files.size(), 3u);
        EXPECT_EQ(saved.files[1].path, "farm/Alpha3.txt");
        EXPECT_EQ(saved.files[2].path, "farm/Alpha4.txt");
        EXPECT_TRUE(saved.files[1].ok && saved.files[2].ok);
        ASSERT_EQ(saved.logLines.size(), 1u);
        EXPECT_NE(saved.logLines[0].find("farm/Alpha2.txt оставлен как есть"), std::string::npos);
        EXPECT_EQ(fs::symlink_status("farm/Alpha2.txt").type(), type);
        EXPECT_EQ(
            type == fs::file_type::regular ? ReadFileChecked("farm/Alpha2.txt", 2 * kFarmFileCap).bytes : "",
            before);
        EXPECT_EQ(LoadFarmTaskFiles("Alpha").rows, (FarmTaskRows{Task(1), Task(3), Task(4)}));
    }
}

// The owner-write bit off is the user's "read-only": the row is not written there, for root too.
TEST_F(FarmFiles, AWriteProtectedFileIsNotReplacedAndTheOtherRowsAreSaved) {
    SaveFarmTaskFiles("Alpha", Tasks(3));
    const std::string before = *ReadWholeFile("farm/Alpha2.txt");
    fs::permissions("farm/Alpha2.txt", fs::perms::owner_read | fs::perms::group_read,
                    fs::perm_options::replace);
    // Renaming a new file over an old one needs rights on the directory, not on the file, so the
    // mode bits of the file have to be looked at separately.
    const FarmSaveReport report = SaveFarmTaskFiles("Alpha", {Task(7), Task(8), Task(9)});
    ASSERT_EQ(report.files.size(), 3u);
    EXPECT_TRUE(report.files[0].ok);
    EXPECT_FALSE(report.files[1].ok);
    EXPECT_TRUE(report.files[2].ok);
    EXPECT_EQ(report.logLines, std::vector<std::string>{"Не удалось записать файл задания на фарм: "
                                                        "farm/Alpha2.txt (файл защищён от записи)"});
    EXPECT_EQ(*ReadWholeFile("farm/Alpha2.txt"), before);
    EXPECT_EQ(fs::status("farm/Alpha2.txt").permissions(), fs::perms::owner_read | fs::perms::group_read);
    // The old row 2 now stands between the new rows 1 and 3.
    EXPECT_EQ(LoadFarmTaskFiles("Alpha").rows, (FarmTaskRows{Task(7), Task(2), Task(9)}));
}

TEST_F(FarmFiles, ASymlinkedTaskFileStaysALink) {
    fs::create_directories("farm");
    fs::create_directories("elsewhere");
    ASSERT_TRUE(WriteFileAtomically("elsewhere/task.txt", "old"));
    // A relative link target counts from the directory of the link, hence the "..". Renaming a new
    // file onto the link's own path would replace the link and leave the target with its old text.
    fs::create_symlink("../elsewhere/task.txt", "farm/Alpha1.txt");
    ASSERT_TRUE(SaveFarmTaskFiles("Alpha", {Task(5)}).logLines.empty());
    EXPECT_TRUE(fs::is_symlink("farm/Alpha1.txt"));
    EXPECT_EQ(*ReadWholeFile("elsewhere/task.txt"), FarmTaskFileBytes(Task(5)));
}

// "Alpha" with twelve rows writes farm/Alpha11.txt and farm/Alpha12.txt, the plain names of rows 1
// and 2 of "Alpha1": with both villages in the table, Alpha1 must not take them for its own.
TEST_F(FarmFiles, ThePlainFormNeverReadsAFileAnotherVillageCouldHaveWritten) {
    SaveFarmTaskFiles("Alpha", Tasks(12));
    // The second argument names the villages in the table. The load ends at the first doubtful
    // file, so there is one log line although Alpha12.txt is just as doubtful.
    const FarmLoadReport alpha1 = LoadFarmTaskFiles("Alpha1", {"Alpha", "Alpha1", "Beta"});
    EXPECT_TRUE(alpha1.rows.empty());
    EXPECT_EQ(alpha1.logLines,
              std::vector<std::string>{"Файл задания на фарм farm/Alpha11.txt не загружен: его "
                                       "могла записать деревня Alpha"});
    EXPECT_EQ(LoadFarmTaskFiles("Alpha", {"Alpha", "Alpha1"}).rows, Tasks(12));

    // With no such village in the table, the plain files are the village's own.
    fs::remove_all("farm");
    fs::create_directory("farm");
    ASSERT_TRUE(WriteFileAtomically("farm/Alpha11.txt", FarmTaskFileBytes(Task(1))));
    // None of the other names followed by a row number gives "Alpha11": that takes a shorter name
    // whose missing rest is digits, such as "Alpha" with 11.
    EXPECT_EQ(LoadFarmTaskFiles("Alpha1", {"Alpha1", "Alph", "Alpha1x", "Alpha0"}).rows,
              FarmTaskRows{Task(1)});
}

TEST_F(FarmFiles, AFarmPathThatIsAFileFailsEveryRowWithALogLine) {
    ASSERT_TRUE(WriteFileAtomically("farm", "not a directory"));
    const FarmSaveReport report = SaveFarmTaskFiles("Alpha", Tasks(2));
    ASSERT_EQ(report.files.size(), 2u);
    EXPECT_FALSE(report.files[0].ok);
    EXPECT_FALSE(report.files[1].ok);
    // One line for the folder and one for each of the two rows.
    EXPECT_EQ(report.logLines.size(), 3u);
    EXPECT_EQ(report.logLines[0], "Не удалось создать папку farm");
}

TEST_F(FarmFiles, NoTaskRowsWritesNothing) {
    const FarmSaveReport report = SaveFarmTaskFiles("Alpha", {});
    EXPECT_TRUE(report.files.empty());
    // AllFiles lists regular files, so this does not tell whether an empty farm directory was
    // made.
    EXPECT_TRUE(AllFiles().empty());
}

}  // namespace
