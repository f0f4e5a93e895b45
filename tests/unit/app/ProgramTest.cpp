// The built program run as a user runs it: its command line, its exit status, and the folder it picks.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "FileTestSupport.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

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
