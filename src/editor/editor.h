// The Configure editor: configure mode, the Hot Key, the sizes, the Utilities
// dispatcher and the file pick list.
#pragma once

#include <string>

namespace qv::editor {

// Reads menus::R.HotKeySource.
void SetHotKey();

void RunUtility(int row);
void SetOptionCount();
void SetChoiceCounts();

// Returns the picked name, or empty. `pattern` is rewritten in place.
std::string FilePickList(std::string& pattern);
void ListDirectory();

// The Configure row of the main menus.
void ConfigureMode();

}  // namespace qv::editor
