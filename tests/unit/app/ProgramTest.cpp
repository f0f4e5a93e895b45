// The built program run as a user runs it: its command line, its exit status, and the folder it picks.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <signal.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "FileTestSupport.h"
#include "TempDir.h"
#include "util/Encoding.h"
#include "util/Files.h"

namespace {

namespace fs = std::filesystem;
using velmo::util::ReadWholeFile;
using velmo::util::Utf8ToCp1251;

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The user's folders all below root, and no screen at all.
QProcessEnvironment Environment(const fs::path& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert("HOME", QString::fromStdString((root / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root / "config").string()));
    return env;
}

// Runs the program to its end; it must end on its own within the timeout.
Outcome RunToEnd(const QStringList& arguments, const fs::path& root) {
    QProcess process;
    process.setProcessEnvironment(Environment(root));
    process.setWorkingDirectory(QString::fromStdString(root.string()));
    process.start(VELMO_BOT_PROGRAM, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// A started program: the folder it said it keeps its files in, and whether it was still running a
// second later (its window up, offscreen).
struct Started {
    std::string dataFolder;
    bool running = false;
};

// Starts the program in workingDir with its window on the offscreen platform, chosen by Qt's own
// command line option, and ends it once it has said where its files are.
Started Start(const QStringList& arguments, const fs::path& workingDir, const fs::path& root,
              int aliveMs = 0) {
    QProcess process;
    process.setProcessEnvironment(Environment(root));
    process.setWorkingDirectory(QString::fromStdString(workingDir.string()));
    process.setReadChannel(QProcess::StandardError);
    process.start(VELMO_BOT_PROGRAM, QStringList{"-platform", "offscreen"} + arguments);
    const QString marker = QStringLiteral("velmo_bot: keeping files in ");
    QString err;
    while (!err.contains(marker) || !err.section(marker, 1).contains(QLatin1Char('\n'))) {
        if (!process.waitForReadyRead(30000)) {
            ADD_FAILURE() << "no data folder reported; stderr: " << err.toStdString();
            break;
        }
        err += QString::fromLocal8Bit(process.readAllStandardError());
    }
    Started started{err.section(marker, 1).section(QLatin1Char('\n'), 0, 0).toStdString(), false};
    started.running = !process.waitForFinished(aliveMs);
    process.kill();
    process.waitForFinished();
    return started;
}

}  // namespace

TEST(Program, PrintsItsVersionWithoutAScreen) {
    TempDir temp;
    const Outcome run = RunToEnd({"--version"}, temp.dir());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "velmo_bot " VELMO_PROJECT_VERSION "\n");
}

TEST(Program, AnswersItsCommandLineAndTouchesNoFolder) {
    TempDir temp;
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        bool usageOnStdout;
        bool usageOnStderr;
    };
    const Case kCases[] = {
        {"help", {"--help"}, 0, true, false},
        {"unknown option", {"--bogus"}, 2, false, true},
        {"folder missing", {"--dir"}, 2, false, true},
        {"stray argument", {"--dir", "a", "b"}, 2, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome run = RunToEnd(c.arguments, temp.dir());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out.contains("Использование: "), c.usageOnStdout) << run.out.toStdString();
        EXPECT_EQ(run.err.contains("Использование: "), c.usageOnStderr) << run.err.toStdString();
    }
    EXPECT_TRUE(fs::is_empty(temp.dir()));
}

TEST(Program, KeepsItsFilesInTheUserDataFolderWhenStartedElsewhere) {
    TempDir temp;
    fs::create_directory(temp.dir() / "documents");
    const fs::path expected = temp.dir() / "home" / ".local" / "share" / "velmo_bot";
    const Started started = Start({}, temp.dir() / "documents", temp.dir(), 1000);
    EXPECT_EQ(started.dataFolder, expected.string());
    EXPECT_TRUE(started.running);
    EXPECT_EQ(FileMode(expected), 0700u);
    EXPECT_TRUE(fs::is_empty(temp.dir() / "documents"));
}

TEST(Program, StaysInAWorkingDirectoryThatHoldsItsSettings) {
    TempDir temp;
    const fs::path work = temp.dir() / "demo-run";
    fs::create_directory(work);
    std::ofstream(work / "velmo_bot.ini") << "ServerName=\"127.0.0.1:1\"\r\n";
    EXPECT_EQ(Start({}, work, temp.dir()).dataFolder, work.string());
    EXPECT_FALSE(fs::exists(temp.dir() / "home"));

    // --dir names another account's folder, made on first use.
    EXPECT_EQ(Start({"--dir", "../second"}, work, temp.dir()).dataFolder, (temp.dir() / "second").string());
    EXPECT_EQ(FileMode(temp.dir() / "second"), 0700u);
}

namespace {

// A program started in `folder` (--dir) with its window offscreen, left running; it has made its
// running log file when ready() is true.
class Running {
public:
    Running(const fs::path& folder, const fs::path& root) : dir(folder) {
        process.setProcessEnvironment(Environment(root));
        process.setWorkingDirectory(QString::fromStdString(root.string()));
        process.start(VELMO_BOT_PROGRAM,
                      {"-platform", "offscreen", "--dir", QString::fromStdString(folder.string())});
    }
    ~Running() {
        process.kill();
        process.waitForFinished();
    }
    // Waits until the program has its window up and has logged its folder (the last step of its
    // start-up), or has ended.
    bool ready() {
        const std::string folderLine = Utf8ToCp1251("Рабочая папка: ");
        for (int i = 0; i < 300; ++i) {
            const std::vector<fs::path> logs = RunningLogs();
            if (!logs.empty() &&
                ReadWholeFile(logs[0].string()).value_or("").find(folderLine) != std::string::npos) {
                return true;
            }
            if (process.waitForFinished(100)) {
                return false;
            }
        }
        return false;
    }
    std::vector<fs::path> RunningLogs() const { return LogsEndingWith(".running.txt"); }
    std::vector<fs::path> LogsEndingWith(const std::string& end) const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir / "log", ec)) {
            if (entry.path().filename().string().ends_with(end)) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    // Everything in the folder with its size and change time.
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot() const {
        std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            files[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                            entry.last_write_time()};
        }
        return files;
    }

    fs::path dir;
    QProcess process;
};

}  // namespace

// A second program in the same folder says so and leaves every file of the folder as it was;
// another folder runs beside it; the lock of a program that was killed is taken over.
TEST(Program, OneProgramPerDataFolder) {
    TempDir temp;
    std::optional<Running> first(std::in_place, temp.dir() / "account", temp.dir());
    ASSERT_TRUE(first->ready());
    const auto before = first->Snapshot();

    QProcess second;
    second.setProcessEnvironment(Environment(temp.dir()));
    second.setReadChannel(QProcess::StandardError);
    second.start(VELMO_BOT_PROGRAM, {"-platform", "offscreen", "--dir",
                                     QString::fromStdString((temp.dir() / "account").string())});
    QString err;
    const QString told = QStringLiteral("Программа уже работает с папкой ") +
                         QString::fromStdString((temp.dir() / "account").string());
    while (!err.contains(told) && second.waitForReadyRead(30000)) {
        err += QString::fromLocal8Bit(second.readAllStandardError());
    }
    EXPECT_TRUE(err.contains(told)) << err.toStdString();
    // It waits for the user to read the message; nothing of the folder changed meanwhile.
    EXPECT_EQ(first->Snapshot(), before);
    second.kill();
    second.waitForFinished();

    Running other(temp.dir() / "other", temp.dir());
    EXPECT_TRUE(other.ready());

    // A program that dies leaves its lock behind; the next start takes it over.
    first->process.kill();
    first->process.waitForFinished();
    first.reset();
    Running again(temp.dir() / "account", temp.dir());
    EXPECT_TRUE(again.ready());
}

// Logout, shutdown, a closed terminal or Ctrl+C close the program as its window's close does: the
// settings are saved and the log file gets its final name.
TEST(Program, TerminationSignalsCloseItAsItsWindowDoes) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        TempDir temp;
        Running program(temp.dir() / "account", temp.dir());
        ASSERT_TRUE(program.ready());
        ASSERT_FALSE(fs::exists(temp.dir() / "account" / "velmo_bot.ini"));
        ::kill(static_cast<pid_t>(program.process.processId()), signalNumber);
        ASSERT_TRUE(program.process.waitForFinished(30000));
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process.exitCode(), 0);
        EXPECT_TRUE(program.RunningLogs().empty());
        EXPECT_EQ(program.LogsEndingWith(".txt").size(), 1u);
        EXPECT_TRUE(fs::exists(temp.dir() / "account" / "velmo_bot.ini"));
        // The window's place is kept with the folder, not shared by every folder.
        EXPECT_TRUE(fs::exists(temp.dir() / "account" / "window.ini"));
        EXPECT_FALSE(fs::exists(temp.dir() / "config" / "velmo_bot" / "window.ini"));
    }
}
