// The Configure in memory and the run-time state the menus, the Actions, the
// editor and the files share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/codes.h"

namespace qv::menus {

inline constexpr int MaxOptions = 9;
inline constexpr int MaxChoices = 9;
inline constexpr int kFixedRows = 4;
inline constexpr int kMaxShownText = MaxOptions + kFixedRows;  // 13

// Capacities of the texts (what any entry point cuts to).
inline constexpr size_t kMenuNameCap = 20;
inline constexpr size_t kOptionNameCap = 20;
inline constexpr size_t kChoiceNameCap = 12;
inline constexpr size_t kCode2Cap = 16;
inline constexpr size_t kShownTextCap = 16;
inline constexpr size_t kHotKeyNameCap = 16;
inline constexpr size_t kDirCap = 44;

struct ChoiceRecord {
  std::string name;
  int showInMain = 0;      // 0 None, 1 Choice Name, 2 Code 1, 3 Code 2, 4 Code 3
  CodeString code1;
  int askCode2 = 0;        // 0 No, 1 Yes
  int code2Type = 0;       // 0 Alpha, 1 Numeric, 2 Both
  int code2MaxLength = 11; // 1..16
  std::string code2;
  CodeString code3;
  int action = 0;          // 0..17
  bool operator==(const ChoiceRecord&) const = default;
};

struct OptionRecord {
  std::string name;
  char key = '1';
  int choiceCount = 9;
  std::string choiceKeys = "123456789";
  std::array<ChoiceRecord, MaxChoices> choices;
  bool operator==(const OptionRecord&) const = default;
};

struct Configure {
  std::string MenuName = "Menu Name";
  int OptionCount = 9;
  std::array<OptionRecord, MaxOptions> options;
  std::array<std::string, kMaxShownText> ShownText;
  uint16_t HotKeyScan = 68;
  uint16_t HotKeyShift = 0;
  std::string HotKeyName = "F10";
  bool operator==(const Configure&) const = default;

  // Menu row numbers of the fixed rows for the current OptionCount.
  int FixedRow(int k) const { return OptionCount + k; }
};

// The default contents (Opt-1.., Cho1-1.., F10). HotKeyName is left for
// SetHotKey to build; it is preset to what that gives.
Configure DefaultConfigure();

// Run-time state, not saved with the Configure. InConfigureMode and
// KeepScreenMode live in the screen toolkit's state (screen::S), which the box
// engine reads.
struct RunState {
  std::string ConfigureFileName;
  std::string HelpFileName;
  std::string ProgramDir;
  std::string ConfigureDir;
  int CurrentOption = 0;
  int CurrentChoice = 0;
  int MenuLevel = 0;
  bool ConfigureChanged = false;
  bool LeaveMenus = false;
  bool ExactHelp = false;
  bool IsResident = false;
  int HotKeySource = 2;
  bool UnloadApproved = false;
  // Asked when the user picks Removed from memory: true when every hooked
  // vector still points to this program, so removing the hooks breaks no
  // later program's chain. The resident mode hands its check down with the
  // hooks (the menus stand below it); with none, nothing is approved.
  bool (*VectorCheck)() = nullptr;
  // Words of the command line after the program name (for the Hot Key source 1).
  std::vector<std::string> Args;
};

// The one Configure and the one run-time state.
extern Configure C;
extern RunState R;

// "1".."9", "a".."i", "." for 0..18.
char PositionChar(int n);

}  // namespace qv::menus
