// Start-up and the command line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv::resident {

// The search along PATH for the Help File of the Configure named in `args`
// (SearchPath's answer), begun at once so that listing the large directories
// overlaps setting up the terminal; none when no name is given.
class HelpSearch {
 public:
  HelpSearch() = default;
  explicit HelpSearch(const std::vector<std::string>& args);

  bool Begun() const { return search_ != nullptr; }
  // Waits for the search to end.
  std::optional<std::string> Answer() { return search_->Answer(); }

 private:
  std::unique_ptr<platform::PathSearch> search_;
};

// What that search looks for, for a name given on the command line.
std::string HelpSearchName(const std::string& name);

// Runs the program on the installed machine with the words after the program
// name; returns the exit status. The Help File is where `early` found it,
// when given such a search.
int Startup(const std::vector<std::string>& args, HelpSearch* early = nullptr);

// The process entry: opens the terminal, installs it and runs Startup.
int Main(int argc, char** argv);

}  // namespace qv::resident
