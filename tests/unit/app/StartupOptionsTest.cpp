/*
 * Exercises the start-up steps inside the test process: an argument list becomes a StartupRequest,
 * the option, working directory and environment values become one folder path, and that folder is
 * then created and entered. The parsing tests need the fixture's QCoreApplication, while the
 * folder tests are plain tests on real folders below a TempDir. Choosing a folder is checked as
 * pure text work, with XDG_DATA_HOME and HOME passed as arguments instead of being read from the
 * environment. Entering a folder changes the current directory of the whole process, so those
 * tests check that state on success and on failure.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "FileTestSupport.h"
#include "TempDir.h"
#include "app/StartupOptions.h"
#include "shell/Form1.h"

using velmo::app::ChooseDataFolder;
using velmo::app::EnterDataFolder;
using velmo::app::ParseCommandLine;
using velmo::app::SetProgramIdentity;
using velmo::app::StartupRequest;
using velmo::shell::ProgramTitle;

namespace {

namespace fs = std::filesystem;

// QString::fromStdString reads the bytes as UTF-8, so the comparisons below count on temporary
// paths being valid UTF-8.
QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The stream is a temporary, so the file is written and closed when the statement ends and the
// next line can rely on it. The parent folder must exist already: a failed open goes unreported
// here.
void Touch(const fs::path& path) {
    std::ofstream(path) << "ServerName=\"\"\r\n";
}

// The program's application, running: the usage names the program as the application was started.
class CommandLine : public testing::Test {
protected:
    // The constructor body runs after the members are built, so the application object already
    // exists when the identity is set.
    CommandLine() { SetProgramIdentity(); }

    // QCoreApplication keeps references to argc and argv for its whole life. Members are built in
    // the order declared and destroyed in reverse, so these three must stay above `application`.
    int argc = 1;
    // A writable array, because argv takes char* and not const char*. sizeof counts the literal's
    // closing zero: nine letters and one zero make ten bytes.
    char program[sizeof "velmo_bot"] = "velmo_bot";
    char* argv[2] = {program, nullptr};
    QCoreApplication application{argc, argv};
};

}  // namespace

// Options from Qt's own set must pass through together with their values: in `-platform offscreen`
// the second word is no stray argument, yet `-platform` alone is a misuse. A single dash in front
// of a word is read as a long option, so `-dir` works as `--dir` and `-bogus` is reported whole,
// not letter by letter. A mistake outranks a request for help: `--help --bogus` must end as
// Misuse.
TEST_F(CommandLine, ReadsItsOwnOptionsAndRefusesEverythingElse) {
    using Action = StartupRequest::Action;
    // dataDir is compared in every row, so rows that leave it empty also demand that no folder is
    // reported. messageStart is only a prefix, and an empty one matches any text, so the Run rows
    // say nothing about the message.
    struct Case {
        const char* name;
        QStringList arguments;
        Action action;
        QString dataDir;
        QString messageStart;
    };
    // The first line of the usage. The "unknown option" row also uses it after an error line and a
    // blank line, which fixes the order: the reason first, the usage below it.
    const QString usage = QStringLiteral("Использование: velmo_bot [параметры]");
    // clang-format off
    const Case kCases[] = {
        {"nothing",            {},                                        Action::Run,         {}, {}},
        {"folder",             {"--dir", "/home/u/second"},               Action::Run,         "/home/u/second", {}},
        {"folder with =",      {"--dir=accounts/a b"},                    Action::Run,         "accounts/a b", {}},
        {"help",               {"--help"},                                Action::ShowHelp,    {}, usage},
        {"short help",         {"-h"},                                    Action::ShowHelp,    {}, usage},
        {"version",            {"--version"},                             Action::ShowVersion, {},
                               "velmo_bot " VELMO_PROJECT_VERSION "\n"},
        {"unknown option",     {"--bogus"},                               Action::Misuse,      {},
                               "velmo_bot: Неизвестный параметр «bogus».\n\n" + usage},
        {"Qt's own options",   {"-platform", "offscreen", "-style=fusion", "-reverse"},
                               Action::Run,         {}, {}},
        {"session restart",    {"-session", "10d2c3", "--dir", "/a"},     Action::Run,         "/a", {}},
        {"one dash, one word", {"-dir", "/a"},                            Action::Run,         "/a", {}},
        {"Qt option, no value", {"-platform"},                            Action::Misuse,      {},
                               "velmo_bot: Нет значения после «-platform»."},
        {"one dash, unknown",  {"-bogus"},                                Action::Misuse,      {},
                               "velmo_bot: Неизвестный параметр «bogus»."},
        {"folder missing",     {"--dir"},                                 Action::Misuse,      {},
                               "velmo_bot: Нет значения после «--dir»."},
        {"empty folder",       {"--dir", ""},                             Action::Misuse,      {},
                               "velmo_bot: Пустое имя папки в --dir."},
        {"stray argument",     {"second"},                                Action::Misuse,      {},
                               "velmo_bot: Лишний аргумент «second»."},
        {"help with a mistake", {"--help", "--bogus"},                    Action::Misuse,      {},
                               "velmo_bot: Неизвестный параметр"},
        {"two unknown options", {"--bogus", "-x"},                        Action::Misuse,      {},
                               "velmo_bot: Неизвестные параметры: bogus, x."},
        {"value to a switch",  {"--help=yes"},                            Action::Misuse,      {},
                               "velmo_bot: Лишнее значение после «--help»."},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The first entry takes the program's place, so a case lists only what follows it:
        // {"--dir", "/a"} is parsed as a list of three.
        const StartupRequest request =
            ParseCommandLine(QStringList{QStringLiteral("velmo_bot")} + c.arguments);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.dataDir.toStdString(), c.dataDir.toStdString());
        EXPECT_TRUE(request.message.startsWith(c.messageStart)) << request.message.toStdString();
        // A prefix would let extra text after the version pass, so here the whole message has to
        // match, line end included.
        if (c.action == Action::ShowVersion) {
            EXPECT_EQ(request.message.toStdString(), c.messageStart.toStdString());
        }
        // Whoever mistypes an option has to see the valid ones too, so the usage must be in a
        // Misuse message and not only in the help.
        if (c.action == Action::Misuse || c.action == Action::ShowHelp) {
            EXPECT_TRUE(request.message.contains(QStringLiteral("--dir <папка>")));
        }
    }
}

// The whole text is compared, column alignment included, so a new option or a reworded line has to
// be changed here as well. $XDG_DATA_HOME is expected literally, not replaced by its value.
TEST_F(CommandLine, HelpIsAllInRussian) {
    const StartupRequest request = ParseCommandLine({QStringLiteral("velmo_bot"), QStringLiteral("--help")});
    ASSERT_EQ(request.action, StartupRequest::Action::ShowHelp);
    // Qt's own headings included; the options keep their names.
    EXPECT_EQ(request.message.toStdString(),
              "Использование: velmo_bot [параметры]\n"
              "Запускает строительство и отправляет войска по таймерам в браузерной стратегии.\n"
              "Хранит свои файлы в рабочей папке, если в ней есть velmo_bot.ini,\n"
              "иначе в $XDG_DATA_HOME/velmo_bot (~/.local/share/velmo_bot).\n"
              "\n"
              "Параметры:\n"
              "  -h, --help     Показать эту справку и выйти.\n"
              "  -v, --version  Показать версию и выйти.\n"
              "  --dir <папка>  Хранить файлы в <папка> (по папке на учётную запись).\n");
}

// Two links are checked: the command line's answer equals the title plus a line end, and the title
// equals the version the build passes in. The first alone would still hold if both carried the
// same wrong version.
TEST_F(CommandLine, VersionIsTheOneTheWindowShows) {
    const StartupRequest request =
        ParseCommandLine({QStringLiteral("velmo_bot"), QStringLiteral("--version")});
    ASSERT_EQ(request.action, StartupRequest::Action::ShowVersion);
    // The tray tooltip and the error boxes' title: the full version, as the package has it.
    EXPECT_EQ((ProgramTitle() + QLatin1Char('\n')).toStdString(), request.message.toStdString());
    // The two literals are joined by the compiler, so VELMO_PROJECT_VERSION has to be defined as a
    // quoted string.
    EXPECT_EQ(ProgramTitle().toStdString(), "velmo_bot " VELMO_PROJECT_VERSION);
}

// Each row gives the option, the working directory and XDG_DATA_HOME, and expects one absolute
// path. An empty option counts as not given, and a relative XDG_DATA_HOME is passed over in favour
// of the home folder, just like an unset one.
TEST(ChooseDataFolder, PicksTheOptionThenAnIniInTheWorkingDirectoryThenTheUserDataFolder) {
    TempDir temp;
    const fs::path root = temp.dir();
    fs::create_directories(root / "with-ini");
    Touch(root / "with-ini" / "velmo_bot.ini");
    fs::create_directories(root / "without-ini");
    // Here velmo_bot.ini is itself a folder. A check that only asks whether the name exists would
    // pick this working directory; the row expects the XDG folder.
    fs::create_directories(root / "ini-is-a-folder" / "velmo_bot.ini");
    // Neither of these folders is created, so the expected paths have to come out right without
    // existing on disk.
    const QString xdg = Q(root / "xdg");
    const QString home = Q(root / "home");

    struct Case {
        const char* name;
        QString dirOption;
        // Relative to root; the loop makes it absolute before the call.
        const char* workingDir;
        QString xdgDataHome;
        QString expected;
    };
    // clang-format off
    const Case kCases[] = {
        {"ini in the working directory", {},            "with-ini",        xdg,       Q(root / "with-ini")},
        {"no ini: the XDG data folder",  {},            "without-ini",     xdg,       xdg + "/velmo_bot"},
        {"XDG_DATA_HOME unset",          {},            "without-ini",     {},        home + "/.local/share/velmo_bot"},
        {"XDG_DATA_HOME relative",       {},            "without-ini",     "xdg",     home + "/.local/share/velmo_bot"},
        {"a folder named like the ini",  {},            "ini-is-a-folder", xdg,       xdg + "/velmo_bot"},
        {"--dir wins over an ini",       Q(root / "b"), "with-ini",        xdg,       Q(root / "b")},
        {"--dir relative",               "accounts/second", "without-ini", xdg,       Q(root / "without-ini/accounts/second")},
        {"--dir cleaned",                "../b/./c/",   "with-ini",        xdg,       Q(root / "b/c")},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A relative option is resolved against the working directory and then cleaned:
        // "../b/./c/" from root/with-ini becomes root/with-ini/../b/./c/, and so root/b/c.
        EXPECT_EQ(ChooseDataFolder(c.dirOption, Q(root / c.workingDir), c.xdgDataHome, home).toStdString(),
                  c.expected.toStdString());
    }
    EXPECT_FALSE(fs::exists(root / "xdg"));  // choosing creates nothing
}

TEST(EnterDataFolder, CreatesMissingFoldersOwnerOnlyAndEntersTheFolder) {
    TempDir temp;
    // Only temp.dir() exists at this point, so four levels have to be made in one call.
    const fs::path folder = temp.dir() / "home" / ".local" / "share" / "velmo_bot";
    QString error;
    ASSERT_TRUE(EnterDataFolder(Q(folder), error)) << error.toStdString();
    // current_path() reports the directory with symbolic links resolved, so this also needs
    // temp.dir() to be in that form.
    EXPECT_EQ(fs::current_path(), folder);
    // Walks up through velmo_bot, share, .local and home and stops before temp.dir(), which the
    // call did not make. Checking the last folder alone would miss parents left with wider rights.
    for (fs::path p = folder; p != temp.dir(); p = p.parent_path()) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(FileMode(p), 0700u);
    }
}

TEST(EnterDataFolder, LeavesAnExistingFolderAsItIs) {
    TempDir temp;
    const fs::path folder = temp.dir() / "shared";
    fs::create_directory(folder);
    // Set explicitly because the mode create_directory gives depends on the umask. Owner rwx with
    // group r-x is 0750, which differs from the 0700 of a folder newly made by EnterDataFolder, so
    // a changed mode would show below.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    Touch(folder / "velmo_bot.ini");
    QString error;
    ASSERT_TRUE(EnterDataFolder(Q(folder), error)) << error.toStdString();
    EXPECT_EQ(fs::current_path(), folder);
    EXPECT_EQ(FileMode(folder), 0750u);
    // A relative name is looked up in the current directory, so this holds only if the folder was
    // entered and its file is still there.
    EXPECT_TRUE(fs::exists("velmo_bot.ini"));
}

// Two different failures: the target exists but is no folder, or it cannot be made because a
// parent is a file. In the first the message opens with the absolute path, hence "/", in the
// second with "cannot create "; both must name the folder asked for.
TEST(EnterDataFolder, SaysWhyWhenAFileIsInTheWay) {
    TempDir temp;
    Touch(temp.dir() / "taken");
    struct Case {
        const char* name;
        fs::path folder;
        const char* errorStart;
    };
    const Case kCases[] = {
        {"the folder is a file", temp.dir() / "taken", "/"},
        {"a parent is a file", temp.dir() / "taken" / "velmo_bot", "cannot create "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(EnterDataFolder(Q(c.folder), error));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.errorStart))) << error.toStdString();
        EXPECT_TRUE(error.contains(Q(c.folder))) << error.toStdString();
        // A failed call must leave the current directory alone; the check relies on the TempDir's
        // folder being current from the start.
        EXPECT_EQ(fs::current_path(), temp.dir());
    }
}
