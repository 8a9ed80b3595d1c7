// The Configure editor: configure mode, the step screens, the Master Screen,
// the code editor, the Hot Key, the sizes, the Utilities dispatcher, the file
// pick list, and the Load and Save Configure the Utilities run. The Master
// Screen asks help, the room below; nothing here calls the menus that open
// the editor.
#pragma once

#include <string>

#include "model/codes.h"

namespace qv::editor {

// Reads menus::R.HotKeySource.
void SetHotKey();

void RunUtility(int row);
void SetOptionCount();
void SetChoiceCounts();

// Loads the Configure from `name` (a bare name, taken relative to ConfigureDir,
// or a path with drive and root), with the status box and progress text
// unless `quiet`. A file without the version line: the notice, then the
// program ends with status 1 — except inside the resident pop-up, where the
// notice is shown and the Configure stays as it was.
int LoadConfigure(const std::string& name, bool quiet);
int LoadConfigureDialog();

// Saves the Configure as `name`, then makes its Help File (the skeleton,
// where none of that name has content) and the Help File's index beside it.
void SaveConfigure(const std::string& name);
void SaveConfigureDialog();
// Whether a Configure of this file name (no directory) may be saved: its Help
// File and index names, made from the file-name part, stay in its directory
// and name neither the Configure nor each other (x.qvh would be its own Help
// File, x.qvx its own index).
bool DerivedNamesAreSafe(const std::string& configureFileName);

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
