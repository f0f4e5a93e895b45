#pragma once

#include <QString>
#include <QStringList>

namespace velmo::app {

// What the command line asks for: the program's own options. Qt's own (-platform, -style, -session)
// are let through for the window's QApplication, which reads them later: the command line is read
// before any window system is touched, so that --help and --version need no screen.
struct StartupRequest {
    enum class Action { Run, ShowHelp, ShowVersion, Misuse };
    Action action = Action::Run;
    // The folder --dir names, as typed; empty when the option is absent.
    QString dataDir;
    // What to print: the help, the version line, or the mistake followed by the usage.
    QString message;
};

// The exit status of a command line the program does not understand (as getopt programs do).
inline constexpr int kMisuseExitStatus = 2;

// The program's name and its full version ("1.0.0"), as --version prints them.
void SetProgramIdentity();

// Reads the arguments, the program itself first: --help, --version, --dir DIR, and Qt's options.
// Anything else, a positional argument included, is misuse. The usage names the program as the running
// QCoreApplication was started, so create that first. The help and the complaints are in Russian.
StartupRequest ParseCommandLine(const QStringList& arguments);

// The folder the program keeps its files in, absolute: the --dir folder (relative to workingDir) when
// given; else workingDir when it holds "velmo_bot.ini" (the program was started in its folder, as
// before); else "velmo_bot" below the user's data folder: xdgDataHome, or home/.local/share when
// xdgDataHome is empty or relative (the XDG base directory rules ignore a relative value).
QString ChooseDataFolder(const QString& dirOption, const QString& workingDir, const QString& xdgDataHome,
                         const QString& home);

// Creates the folder and its missing parents, each owner-only, and makes it the working directory.
// A folder that already exists keeps its permissions. On failure says why in error.
bool EnterDataFolder(const QString& folder, QString& error);

}  // namespace velmo::app
