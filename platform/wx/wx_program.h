// Runs the toolkit around a program, so that the programs' own code needs no toolkit header.
#pragma once

#include <functional>

namespace kovrel::platform {

// `start` runs once the toolkit is up and builds the program's window; false ends the program.
// `finish` runs when the main loop has ended. Returns the program's exit code.
int runWxProgram(int argc, char** argv, std::function<bool()> start, std::function<void()> finish = {});

}  // namespace kovrel::platform
