#include <filesystem>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "util/Files.h"

TEST(WriteFileAtomically, ReplacesTheWholeFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically("a.ini", "old content that is long"));
    ASSERT_TRUE(WriteFileAtomically("a.ini", "new"));
    EXPECT_EQ(*ReadWholeFile("a.ini"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);  // no temporary left
}

TEST(WriteFileAtomically, LeavesTheOldFileWhenItCannotReplaceIt) {
    TempDir dir;
    std::filesystem::create_directory("target.ini");
    EXPECT_FALSE(WriteFileAtomically("target.ini", "x"));
    EXPECT_TRUE(std::filesystem::is_directory("target.ini"));
    EXPECT_FALSE(WriteFileAtomically("missing-dir/a.ini", "x"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST(ReadWholeFile, GivesNothingForAMissingFile) {
    TempDir dir;
    EXPECT_FALSE(ReadWholeFile("none.ini"));
    std::filesystem::create_directory("dir.ini");
    EXPECT_FALSE(ReadWholeFile("dir.ini"));
}

TEST(SplitLines, DropsCarriageReturnsAndKeepsTheLastLine) {
    EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_EQ(JoinCrLf({"a", ""}), "a\r\n\r\n");
}
