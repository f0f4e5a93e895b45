#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "util/Files.h"

namespace fs = std::filesystem;

namespace {

unsigned Mode(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

void Put(const std::string& path, const std::string& bytes, unsigned mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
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
    fs::create_directory("target.ini");
    EXPECT_FALSE(WriteFileAtomically("target.ini", "x"));
    EXPECT_TRUE(fs::is_directory("target.ini"));
    EXPECT_FALSE(WriteFileAtomically("missing-dir/a.ini", "x"));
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
    const Case cases[] = {
        {"plain.ini", FileState::Ok},        {"none.ini", FileState::Missing},
        {"none/x.ini", FileState::Missing},  {"plain.ini/x", FileState::Missing},
        {"big.ini", FileState::TooLarge},    {"folder.ini", FileState::NotRegular},
        {"fifo.ini", FileState::NotRegular}, {"/dev/null", FileState::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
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
    const Case cases[] = {
        {"protected.ini", FileState::WriteProtected},
        {"big.ini", FileState::TooLarge},
        {"folder.ini", FileState::NotRegular},
        {"fifo.ini", FileState::NotRegular},
    };
    const auto entries = std::distance(fs::directory_iterator("."), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = fs::is_regular_file(c.path) ? Bytes(c.path) : "";
        const unsigned modeBefore = Mode(c.path);
        EXPECT_EQ(WriteFileWhole(c.path, "new", {0644, 50}), c.state);
        EXPECT_EQ(fs::is_regular_file(c.path) ? Bytes(c.path) : "", before);
        EXPECT_EQ(Mode(c.path), modeBefore);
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
    Put("secret.ini", "abc", 0200);
    EXPECT_EQ(WriteFileWhole("secret.ini", "new"), FileState::Unreadable);
    fs::permissions("secret.ini", fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(Bytes("secret.ini"), "abc");
}

TEST(WriteFileWhole, KeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    for (unsigned mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        Put("a.ini", "old", mode);
        ASSERT_EQ(WriteFileWhole("a.ini", "new"), FileState::Ok);
        EXPECT_EQ(Bytes("a.ini"), "new");
        EXPECT_EQ(Mode("a.ini"), mode);
    }
    ASSERT_EQ(WriteFileWhole("account.ini", "secret", {0600}), FileState::Ok);
    EXPECT_EQ(Mode("account.ini"), 0600u);
}

TEST(WriteFileWhole, WritesTheFileASymbolicLinkLeadsToAndKeepsTheLink) {
    TempDir dir;
    fs::create_directory("real");
    Put("real/settings.ini", "old", 0600);
    fs::create_symlink("real/settings.ini", "settings.ini");
    fs::create_symlink("settings.ini", "twice.ini");
    ASSERT_EQ(WriteFileWhole("twice.ini", "new"), FileState::Ok);
    EXPECT_TRUE(fs::is_symlink("settings.ini"));
    EXPECT_TRUE(fs::is_symlink("twice.ini"));
    EXPECT_EQ(Bytes("real/settings.ini"), "new");
    EXPECT_EQ(Mode("real/settings.ini"), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator("real"), {}), 1);

    // A link that leads to a write-protected file is refused like the file itself.
    fs::permissions("real/settings.ini", fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_EQ(WriteFileWhole("settings.ini", "newer"), FileState::WriteProtected);
    EXPECT_EQ(Bytes("real/settings.ini"), "new");

    fs::create_symlink("loop-b", "loop-a");
    fs::create_symlink("loop-a", "loop-b");
    EXPECT_NE(WriteFileWhole("loop-a", "x"), FileState::Ok);
    EXPECT_TRUE(fs::is_symlink("loop-a"));
}

// A link planted where the temporary file goes must not make the save write through it.
TEST(WriteFileWhole, APlantedLinkCannotRedirectTheSave) {
    TempDir dir;
    Put("outside.txt", "not yours");
    Put("a.ini", "old");
    // The names a save used to take: the target's name and the process number.
    fs::create_symlink("outside.txt", "a.ini.tmp-" + std::to_string(::getpid()));
    ASSERT_EQ(WriteFileWhole("a.ini", "new"), FileState::Ok);
    EXPECT_EQ(Bytes("outside.txt"), "not yours");
    EXPECT_EQ(Bytes("a.ini"), "new");

    // At the names taken now, a planted link makes the creation try another name.
    const std::string planted = "./.a.ini" + std::string(kTempFileMarker) + "guessed";
    fs::create_symlink("outside.txt", planted);
    const char* suffixes[] = {"guessed", "guessed", "fresh"};
    int next = 0;
    std::string temp;
    const int fd = CreateTempBeside("a.ini", temp, [&] { return std::string(suffixes[next++]); });
    ASSERT_GE(fd, 0);
    EXPECT_EQ(temp, "./.a.ini" + std::string(kTempFileMarker) + "fresh");
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    EXPECT_EQ(Bytes("outside.txt"), "not yours");
    EXPECT_TRUE(fs::is_symlink(planted));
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
    fs::create_symlink("outside.txt", ".b.ini" + std::string(kTempFileMarker) + "q");
    EXPECT_EQ(RemoveStaleTempFiles("."), 2);
    EXPECT_EQ(RemoveStaleTempFiles("farm"), 1);
    EXPECT_EQ(RemoveStaleTempFiles("no-such-folder"), 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        left.push_back(entry.path().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"./a.ini", "./farm", "./farm/Alpha1.txt", "./notes.velmo-tmp-x",
                                              "./outside.txt"}));
    EXPECT_EQ(Bytes("outside.txt"), "target of a link");
}

TEST(SplitLines, DropsCarriageReturnsAndKeepsTheLastLine) {
    EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_EQ(JoinCrLf({"a", ""}), "a\r\n\r\n");
}
