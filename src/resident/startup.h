// Start-up and the command line.
#pragma once

#include <string>
#include <vector>

namespace qv::resident {

// Runs the program on the installed machine with the words after the program
// name; returns the exit status.
int Startup(const std::vector<std::string>& args);

// The process entry: opens the terminal, installs it and runs Startup.
int Main(int argc, char** argv);

}  // namespace qv::resident
