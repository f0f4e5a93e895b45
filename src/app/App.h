#pragma once

#include <QString>

// Creates the application and its window, logs the folder the program keeps its files in (already
// the working directory), and runs the event loop until the window closes.
int RunProgram(int argc, char** argv, const QString& dataFolder);
