#pragma once

#include <functional>

#include <QString>

namespace velmo::shell {
class TForm1;
}  // namespace velmo::shell

namespace velmo::app {

class Bot;

// The lock file that keeps a second program out of a data folder, and the exit status of a second
// program that found it held.
inline constexpr const char* kLockFileName = "velmo_bot.lock";
inline constexpr int kAlreadyRunningExitStatus = 3;

// Creates the application, its window and the automation behind it, logs the folder the program
// keeps its files in (already the working directory), and runs the event loop until the window
// closes. `started`, when given, is called once the window shows, from the event loop. A data folder
// another program works in is left untouched: the user is told and kAlreadyRunningExitStatus
// returned.
int RunProgram(int argc, char** argv, const QString& dataFolder,
               const std::function<void(shell::TForm1&, Bot&)>& started = {});

}  // namespace velmo::app
