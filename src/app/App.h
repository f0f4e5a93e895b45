#pragma once

#include <functional>

#include <QString>

namespace velmo::shell {
class TForm1;
}  // namespace velmo::shell

namespace velmo::app {

class Bot;

// Creates the application, its window and the automation behind it, logs the folder the program
// keeps its files in (already the working directory), and runs the event loop until the window
// closes. `started`, when given, is called once the window shows, from the event loop.
int RunProgram(int argc, char** argv, const QString& dataFolder,
               const std::function<void(shell::TForm1&, Bot&)>& started = {});

}  // namespace velmo::app
