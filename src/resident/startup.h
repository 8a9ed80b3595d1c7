// Start-up and the command line.
#pragma once

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace qv::resident {

// The search along PATH for the Help File of the Configure named in `args`
// (SearchPath's answer), begun on a thread of its own; none when no name is given.
using HelpSearch = std::future<std::optional<std::string>>;
HelpSearch StartHelpSearch(const std::vector<std::string>& args);
// What that search looks for, for a name given on the command line.
std::string HelpSearchName(const std::string& name);

// Runs the program on the installed machine with the words after the program
// name; returns the exit status. The Help File is where `early` found it,
// when given such a search.
int Startup(const std::vector<std::string>& args, HelpSearch* early = nullptr);

// The process entry: opens the terminal, installs it and runs Startup.
int Main(int argc, char** argv);

}  // namespace qv::resident
