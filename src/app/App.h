#pragma once

// Creates the application and its window and runs the event loop until the window closes.
int RunProgram(int argc, char** argv);
