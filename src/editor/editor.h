// The Configure editor: configure mode, the step screens, the Master Screen,
// the code editor, the Hot Key, the sizes, the Utilities dispatcher and the
// file pick list.
#pragma once

#include <string>

#include "model/codes.h"

namespace qv::editor {

// Reads menus::R.HotKeySource.
void SetHotKey();

void RunUtility(int row);
void SetOptionCount();
void SetChoiceCounts();

// Returns the picked name, or empty. `pattern` is rewritten in place.
std::string FilePickList(std::string& pattern);
void ListDirectory();

// The Configure row of the main menus: the configure-mode menu, from which
// the Master Screen or the step screens are visited until Return or Esc.
void ConfigureMode();
// Screen #1, the Option names; and screen #2, the Choice names of
// R.CurrentOption. Both move R.CurrentOption and R.CurrentChoice.
void OptionNamesScreen();
void ChoiceNamesScreen();
// Every setting of Choice R.CurrentChoice of Option R.CurrentOption; returns on
// Return or Esc.
void MasterScreen();

// Edits `code` in its own window, at most `maximum` keys. There is no cancel:
// Enter or Esc (with special keys off) end it, and `code` then holds every
// change. Shift-Backspace switches special keys on and off; while they are on,
// every key that is not printable is recorded, the editing keys included.
void EditCode(const std::string& title, int maximum, menus::CodeString& code);

}  // namespace qv::editor
