/*
 * Runs the file helpers against real files, folders, FIFOs and links, checking both the returned
 * state and what is left on disk. The tests that touch the disk create a TempDir before their
 * first file, and their relative paths and entry counts of "." depend on that order. Put lays down
 * the starting file with an exact mode, the helper under test runs, and then bytes, mode and
 * folder contents are compared. An entry count that has not grown shows that a save left no
 * temporary behind, whether it succeeded or was refused.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "TempDir.h"
#include "util/Files.h"

using namespace velmo::util;

namespace fs = std::filesystem;

namespace {

// The stream is a temporary object, so the file is flushed and closed before its mode changes;
// that is why even mode 0 can be given to a file with content. Setting the mode by replacement
// makes it exact, whatever the umask took off at creation.
void Put(const std::string& path, const std::string& bytes, unsigned mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

}  // namespace

TEST(WriteFileAtomically, ReplacesTheWholeFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically("a.ini", "old content that is long"));
    ASSERT_TRUE(WriteFileAtomically("a.ini", "new"));
    EXPECT_EQ(*ReadWholeFile("a.ini"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 1);  // no temporary left
}

TEST(WriteFileAtomically, LeavesTheOldFileWhenItCannotReplaceIt) {
    TempDir dir;
    // A folder at the target path cannot be replaced by a regular file, so the write has to fail
    // at its last step at the latest.
    fs::create_directory("target.ini");
    EXPECT_FALSE(WriteFileAtomically("target.ini", "x"));
    EXPECT_TRUE(fs::is_directory("target.ini"));
    EXPECT_FALSE(WriteFileAtomically("missing-dir/a.ini", "x"));
    // The one entry is target.ini itself: neither failed call left a temporary, and missing-dir
    // was not created on the way.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 1);
}

TEST(ReadFileChecked, TellsWhyAFileWasNotRead) {
    TempDir dir;
    Put("plain.ini", "abc");
    Put("big.ini", std::string(11, 'x'));
    fs::create_directory("folder.ini");
    ASSERT_EQ(::mkfifo("fifo.ini", 0644), 0);  // nobody writes to it: an open that waits never returns
    struct Case {
        const char* path;
        FileState state;
    };
    // A path below a missing folder and a path below a plain file both count as Missing, just like
    // a missing name. Folders, FIFOs and devices share NotRegular.
    const Case cases[] = {
        {"plain.ini", FileState::Ok},        {"none.ini", FileState::Missing},
        {"none/x.ini", FileState::Missing},  {"plain.ini/x", FileState::Missing},
        {"big.ini", FileState::TooLarge},    {"folder.ini", FileState::NotRegular},
        {"fifo.ini", FileState::NotRegular}, {"/dev/null", FileState::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The limit is inclusive: the 11 bytes of big.ini are too many for 10, while the last
        // check of this test reads the same file whole with a limit of 11.
        const FileRead read = ReadFileChecked(c.path, 10);
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.bytes, c.state == FileState::Ok ? "abc" : "");
    }
    EXPECT_FALSE(ReadWholeFile("fifo.ini"));
    EXPECT_EQ(ReadFileChecked("big.ini", 11).bytes, std::string(11, 'x'));
}

TEST(ReadFileChecked, ReportsAFileWithoutReadPermission) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "root reads a file of mode 000; the folder and FIFO cases cover unreadable paths";
    }
    TempDir dir;
    Put("secret.ini", "abc", 0);
    EXPECT_EQ(ReadFileChecked("secret.ini").state, FileState::Unreadable);
}

// Every refusal leaves the bytes that stood at the path, and the folder holds no temporary.
TEST(WriteFileWhole, LeavesAloneWhatItMustNotReplace) {
    TempDir dir;
    Put("protected.ini", "keep me", 0444);
    Put("big.ini", std::string(100, 'b'));
    fs::create_directory("folder.ini");
    ASSERT_EQ(::mkfifo("fifo.ini", 0644), 0);
    struct Case {
        const char* path;
        FileState state;
    };
    // The calls below pass a limit of 50 bytes. The 100 bytes of big.ini exceed it, while the 8
    // bytes of protected.ini do not, so that file can only be refused for its mode 0444.
    const Case cases[] = {
        {"protected.ini", FileState::WriteProtected},
        {"big.ini", FileState::TooLarge},
        {"folder.ini", FileState::NotRegular},
        {"fifo.ini", FileState::NotRegular},
    };
    const auto entries = std::distance(fs::directory_iterator("."), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Only a regular file has bytes to compare; for the folder and the FIFO both sides are the
        // empty string, and the mode check and the type check after the loop cover them.
        const std::string before = fs::is_regular_file(c.path) ? Bytes(c.path) : "";
        const unsigned modeBefore = FileMode(c.path);
        EXPECT_EQ(WriteFileWhole(c.path, "new", {0644, 50}), c.state);
        EXPECT_EQ(fs::is_regular_file(c.path) ? Bytes(c.path) : "", before);
        EXPECT_EQ(FileMode(c.path), modeBefore);
    }
    EXPECT_EQ(Bytes("protected.ini"), "keep me");
    EXPECT_TRUE(fs::is_fifo("fifo.ini"));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), entries);
}

TEST(WriteFileWhole, LeavesAloneAFileItCannotRead) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "root reads a file of mode 000; the folder and FIFO cases cover unreadable paths";
    }
    TempDir dir;
    // Mode 0200 leaves the owner's write bit set, so the refusal comes from the missing read
    // permission and not from write protection.
    Put("secret.ini", "abc", 0200);
    EXPECT_EQ(WriteFileWhole("secret.ini", "new"), FileState::Unreadable);
    // Reading is allowed again only after the refused save, so that the old content can be
    // checked.
    fs::permissions("secret.ini", fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(Bytes("secret.ini"), "abc");
}

TEST(WriteFileWhole, KeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    // A usual umask of 022 would turn 0664 into 0644, so this mode shows that the old file's mode
    // is carried over without the umask.
    for (unsigned mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        Put("a.ini", "old", mode);
        ASSERT_EQ(WriteFileWhole("a.ini", "new"), FileState::Ok);
        EXPECT_EQ(Bytes("a.ini"), "new");
        EXPECT_EQ(FileMode("a.ini"), mode);
    }
    // No account.ini exists yet, so there is no mode to keep and the requested 0600 applies.
    ASSERT_EQ(WriteFileWhole("account.ini", "secret", {0600}), FileState::Ok);
    EXPECT_EQ(FileMode("account.ini"), 0600u);
    // A new file takes the umask off its mode.
    const mode_t umaskBefore = ::umask(027);
    const FileState state = WriteFileWhole("new.ini", "x");
    ::umask(umaskBefore);
    // The state is asserted only after the umask is restored: a failing ASSERT returns at once and
    // would leave the changed umask to every later test in the process.
    ASSERT_EQ(state, FileState::Ok);
    EXPECT_EQ(FileMode("new.ini"), 0640u);
}

TEST(WriteFileWhole, WritesTheFileASymbolicLinkLeadsToAndKeepsTheLink) {
    TempDir dir;
    fs::create_directory("real");
    Put("real/settings.ini", "old", 0600);
    fs::create_symlink("real/settings.ini", "settings.ini");
    // Two links in a row, twice.ini to settings.ini to real/settings.ini, so following just one
    // step would replace the second link with a plain file.
    fs::create_symlink("settings.ini", "twice.ini");
    ASSERT_EQ(WriteFileWhole("twice.ini", "new"), FileState::Ok);
    EXPECT_TRUE(fs::is_symlink("settings.ini"));
    EXPECT_TRUE(fs::is_symlink("twice.ini"));
    EXPECT_EQ(Bytes("real/settings.ini"), "new");
    EXPECT_EQ(FileMode("real/settings.ini"), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator("real"), {}), 1);

    // A link that leads to a write-protected file is refused like the file itself.
    fs::permissions("real/settings.ini", fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_EQ(WriteFileWhole("settings.ini", "newer"), FileState::WriteProtected);
    EXPECT_EQ(Bytes("real/settings.ini"), "new");

    // Each link leads to the other, so no file is ever reached. The test asks only for a result
    // other than Ok, not for a particular state.
    fs::create_symlink("loop-b", "loop-a");
    fs::create_symlink("loop-a", "loop-b");
    EXPECT_NE(WriteFileWhole("loop-a", "x"), FileState::Ok);
    EXPECT_TRUE(fs::is_symlink("loop-a"));
}

// A link planted where the temporary file goes must not make the save write through it: the
// creation refuses the name and tries another one.
TEST(WriteFileWhole, APlantedLinkCannotRedirectTheSave) {
    TempDir dir;
    Put("outside.txt", "not yours");
    // A temporary's name is a dot, the target's name, the marker and a suffix, in the target's own
    // folder. The links below must match this form exactly, or the creation would never meet them.
    const std::string stem = "./.a.ini" + std::string(kTempFileMarker);
    fs::create_symlink("outside.txt", stem + "guessed");
    // A dangling link matters separately: an open that followed it would create no-such-file
    // instead of failing on an existing name.
    fs::create_symlink("no-such-file", stem + "dangling");
    // The names the creation is offered, in turn; the last one over and over.
    const auto suffixes = [](const char* last) {
        // The lambda is mutable because its position advances with each call. Calls 1 to 4 give
        // the four names in order; from call 5 on, the index is held at 3 and the last name
        // repeats.
        return [names = std::vector<std::string>{"guessed", "dangling", "guessed", last},
                next = size_t{0}]() mutable { return names[std::min(next++, names.size() - 1)]; };
    };

    const std::string written = WriteTempBeside("a.ini", "new", 0644, suffixes("fresh"));
    EXPECT_EQ(written, stem + "fresh");
    EXPECT_EQ(Bytes(written), "new");
    EXPECT_FALSE(fs::is_symlink(written));

    // A name another save holds is passed over as well.
    std::string temp;
    // The file written above still holds "fresh", so every name offered is taken. The creation
    // must give up after a limited number of tries, returning -1 and an empty path instead of
    // looping.
    const int fd = CreateTempBeside("a.ini", temp, 0600, suffixes("fresh"));
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(temp, "");
    const int second = CreateTempBeside("a.ini", temp, 0600, suffixes("other"));
    ASSERT_GE(second, 0);
    ::close(second);
    EXPECT_EQ(temp, stem + "other");
    EXPECT_EQ(Bytes(written), "new");

    EXPECT_EQ(Bytes("outside.txt"), "not yours");
    // This check follows links, so it would turn true if something had been written through the
    // dangling one.
    EXPECT_FALSE(fs::exists("no-such-file"));
    EXPECT_TRUE(fs::is_symlink(stem + "guessed"));
    EXPECT_TRUE(fs::is_symlink(stem + "dangling"));
}

TEST(RemoveStaleTempFiles, RemovesOnlyWhatAKilledSaveLeft) {
    TempDir dir;
    fs::create_directory("farm");
    Put("a.ini", "kept");
    Put(".a.ini" + std::string(kTempFileMarker) + "k3j4", "half written");
    Put("farm/.Alpha1.txt" + std::string(kTempFileMarker) + "zz", "half");
    Put("farm/Alpha1.txt", "kept");
    Put("notes.velmo-tmp-x", "not hidden: not ours");
    Put("outside.txt", "target of a link");
    // A link that bears a temporary's name is removed as a link; its target must survive.
    fs::create_symlink("outside.txt", ".b.ini" + std::string(kTempFileMarker) + "q");
    // The two are the .a.ini leftover and the .b.ini link. Subfolders are not entered, which is
    // why the leftover in farm is still there for the next call to count.
    EXPECT_EQ(RemoveStaleTempFiles("."), 2);
    EXPECT_EQ(RemoveStaleTempFiles("farm"), 1);
    EXPECT_EQ(RemoveStaleTempFiles("no-such-folder"), 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        left.push_back(entry.path().string());
    }
    // Directory iteration has no defined order, so the paths are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"./a.ini", "./farm", "./farm/Alpha1.txt", "./notes.velmo-tmp-x",
                                              "./outside.txt"}));
    EXPECT_EQ(Bytes("outside.txt"), "target of a link");
}

TEST(SplitLines, DropsCarriageReturnsAndKeepsTheLastLine) {
    EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // A line ending closes a line and does not open another, so two endings give two lines, the
    // second one empty. JoinCrLf ends every line the same way, which makes the two functions
    // inverse here.
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_EQ(JoinCrLf({"a", ""}), "a\r\n\r\n");
}
