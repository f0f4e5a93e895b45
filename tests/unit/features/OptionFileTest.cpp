#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "features/SettingsFile.h"
#include "util/Encoding.h"
#include "util/Files.h"

using velmo::util::ReadFileChecked;
using velmo::util::ReadWholeFile;
using velmo::util::SplitLines;
using velmo::util::Utf8ToCp1251;
using velmo::util::WriteFileAtomically;
using namespace velmo::features;

namespace {

using Lines = std::vector<std::string>;
using Updates = std::vector<OptionUpdate>;

OptionUpdate Both(const char* queue, const char* proportion) {
    return {queue, proportion};
}

}  // namespace

TEST(OptionLines, MatchVillagesByNameNotByPosition) {
    struct Case {
        const char* name;
        Lines lines;
        Lines villages;
        Updates expected;
    };
    const Case cases[] = {
        {"swapped order",
         {"B>3;", "B>1/1/1/1", "A>auto;", "A>90/100/70/50"},
         {"A", "B"},
         {Both("auto;", "90/100/70/50"), Both("3;", "1/1/1/1")}},
        {"unknown village leaves the others",
         {"Gone>1;", "Gone>1/2/3/4", "A>2;", "A>5/5/5/5"},
         {"A", "C"},
         {Both("2;", "5/5/5/5"), {}}},
        {"two villages of one name",
         {"Twin>7;", "Twin>1/2/3/4", "X>1;", "X>1/1/1/1"},
         {"Twin", "Twin"},
         {Both("7;", "1/2/3/4"), Both("7;", "1/2/3/4")}},
        {"name with '>' never matches", {"A>B>5;", "A>B>1/1/1/1"}, {"A>B"}, {{}}},
        {"file shorter than the table", {"A>1;"}, {"A", "B"}, {{"1;", std::nullopt}, {}}},
        {"empty name part matches nothing", {">1;", ">2/2/2/2", "", ""}, {"", "A"}, {{}, {}}},
        {"lines past the village count are not read",
         {"A>1;", "A>1/1/1/1", "B>2;", "B>2/2/2/2"},
         {"B"},
         {{}}},
        {"value keeps its '>'", {"A>1;>2;", "A>x"}, {"A"}, {Both("1;>2;", "x")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplyOptionLines(c.lines, c.villages), c.expected);
    }
}

TEST(OptionLines, KeepTheLinesOfVillagesNotInTheTableAfterOurs) {
    const Lines previous = {"Old>5;", "Old>1/1/1/1", "A>stale;", "A>0/0/0/0", "Other>auto;", "Other>2/2/2/2"};
    EXPECT_EQ(FormatOptionLines({{"A", "3;", "90/100/70/50"}}, previous),
              (Lines{"A>3;", "A>90/100/70/50", "Old>5;", "Old>1/1/1/1", "Other>auto;", "Other>2/2/2/2"}));
    // Before any Initialization the table is empty and every line is kept.
    EXPECT_EQ(FormatOptionLines({}, previous), previous);
    EXPECT_EQ(FormatOptionLines({}, {"", "no marker", "Old>1;"}), (Lines{"Old>1;"}));
}

TEST(OptionLines, DoNotPileUpForANameHoldingTheMarker) {
    const std::vector<VillageOptions> table = {{"A>B", "1;", "1/1/1/1"}};
    const Lines first = FormatOptionLines(table, {});
    EXPECT_EQ(FormatOptionLines(table, first), first);
}

TEST(OptionFile, RoundTripsInWindows1251WithCrLf) {
    TempDir dir;
    ASSERT_TRUE(WriteOptionFile(kOptionFileName, {{"Деревня", "3;21&Склад;auto;", "90/100/70/50"}}));
    EXPECT_EQ(*ReadWholeFile(kOptionFileName),
              Utf8ToCp1251("Деревня>3;21&Склад;auto;\r\nДеревня>90/100/70/50\r\n"));
    EXPECT_EQ(ReadOptionFile(kOptionFileName, {"Деревня"}),
              (Updates{Both("3;21&Склад;auto;", "90/100/70/50")}));
    EXPECT_FALSE(ReadOptionFile("missing.ini", {"Деревня"}));
}

TEST(OptionFile, AVillageNameWithLineBreaksCannotSplitTheFile) {
    TempDir dir;
    const std::vector<std::string> names = {"Первая\r\nдеревня", "Вторая\rдеревня", "Третья"};
    ASSERT_TRUE(WriteOptionFile(
        kOptionFileName,
        {{names[0], "1;", "1/1/1/1"}, {names[1], "3;4;", "2/2/2/2"}, {names[2], "17;18;", "3/3/3/3"}}));
    EXPECT_EQ(SplitLines(*ReadWholeFile(kOptionFileName)).size(), 6u);
    EXPECT_EQ(ReadOptionFile(kOptionFileName, names),
              (Updates{Both("1;", "1/1/1/1"), Both("3;4;", "2/2/2/2"), Both("17;18;", "3/3/3/3")}));
}

TEST(OptionFile, SavingWithAnEmptyTableKeepsEveryLine) {
    TempDir dir;
    const std::string old = Utf8ToCp1251("Первая>1;\r\nПервая>1/2/3/4\r\nВторая>auto;\r\nВторая>4/3/2/1\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, old));
    ASSERT_TRUE(WriteOptionFile(kOptionFileName, {}));
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), old);
}

// The server sends names in UTF-8; a character Windows-1251 lacks comes back from the file as '?'.
// The village still finds its lines, and saving again replaces them instead of adding more.
TEST(OptionFile, ANameWindows1251CannotHoldRoundTripsWithoutPilingUp) {
    TempDir dir;
    const std::vector<VillageOptions> table = {{"Застава ★", "3;auto;", "1/1/1/1"},
                                               {"Бета", "5;", "2/2/2/2"}};
    ASSERT_TRUE(WriteOptionFile(kOptionFileName, table));
    const std::string once = *ReadWholeFile(kOptionFileName);
    ASSERT_TRUE(WriteOptionFile(kOptionFileName, table));
    ASSERT_TRUE(WriteOptionFile(kOptionFileName, table));
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), once);
    EXPECT_EQ(SplitLines(once).size(), 4u);
    EXPECT_EQ(ReadOptionFile(kOptionFileName, {"Бета", "Застава ★"}),
              (Updates{Both("5;", "2/2/2/2"), Both("3;auto;", "1/1/1/1")}));
}

TEST(OptionFile, AVillageWhoseTextsTheFileCannotHoldKeepsItsStoredLines) {
    TempDir dir;
    const std::string before = Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, before));
    std::vector<std::string> lines;
    ASSERT_TRUE(
        WriteOptionFile(kOptionFileName, {{"Альфа", "1;★;", "1/1/1/1"}, {"Бета", "2;", "2/2/2/2"}}, &lines));
    EXPECT_EQ(*ReadWholeFile(kOptionFileName),
              Utf8ToCp1251("Бета>2;\r\nБета>2/2/2/2\r\nАльфа>1;\r\nАльфа>1/1/1/1\r\n"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Альфа"), std::string::npos);
    EXPECT_NE(lines[0].find("очереди постройки есть знаки, которых нет в кодировке Windows-1251"),
              std::string::npos);
}

// A file that cannot be read, or is write-protected, is reported and left as it is.
TEST(OptionFile, AFileThatCannotBeReadOrIsProtectedIsLeftAlone) {
    TempDir dir;
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
        bool readable;
    };
    const Case cases[] = {
        {"folder", [] { fs::create_directory(kOptionFileName); }, "это не обычный файл", false},
        {"FIFO", [] { ASSERT_EQ(::mkfifo(kOptionFileName, 0644), 0); }, "это не обычный файл", false},
        {"oversized",
         [] { ASSERT_TRUE(WriteFileAtomically(kOptionFileName, std::string(kOptionFileCap + 1, 'x'))); },
         "файл больше 16 МБ", false},
        {"write-protected",
         [] {
             ASSERT_TRUE(WriteFileAtomically(kOptionFileName, Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\n")));
             fs::permissions(kOptionFileName, fs::perms::owner_read, fs::perm_options::replace);
         },
         "файл защищён от записи", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(kOptionFileName);
        c.make();
        const std::string before = fs::is_regular_file(kOptionFileName)
                                       ? ReadFileChecked(kOptionFileName, kOptionFileCap * 2).bytes
                                       : "";
        std::vector<std::string> lines;
        EXPECT_EQ(ReadOptionFile(kOptionFileName, {"Альфа"}, &lines).has_value(), c.readable);
        EXPECT_EQ(lines.size(), c.readable ? 0u : 1u);
        lines.clear();
        EXPECT_FALSE(WriteOptionFile(kOptionFileName, {{"Альфа", "9;", "9/9/9/9"}}, &lines));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(kOptionFileName), std::string::npos);
        EXPECT_EQ(fs::is_regular_file(kOptionFileName)
                      ? ReadFileChecked(kOptionFileName, kOptionFileCap * 2).bytes
                      : "",
                  before);
    }
}
