// The help system: Help File index, lookup and viewer.
#pragma once

#include <string>

namespace qv::help {

inline constexpr const char* kHelpVersion = "!!QVH!!";

// The lines a new Help File starts with.
extern const char* const HelpSkeleton[];
extern const int kHelpSkeletonLines;

// Rebuilds the index (.qvx) of the Help File `name` in ConfigureDir.
void ReIndexHelp(const std::string& name);

// Help on HelpTopic (the menus call it after a help request).
void HelpLookup();
// Looks HelpTopic up in dir + fileName and shows it.
void HelpViewer(const std::string& dir, const std::string& fileName);

}  // namespace qv::help
