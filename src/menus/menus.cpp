// The run-time menus: the First and Second menus with their fixed rows, the
// Utilities menu, the Choice menu of an Option, and the row dispatch that
// starts whatever a main-menu row stands for.
#include "menus/menus.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "help/help.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::menus {
namespace {

using screen::MenuColorsT;
using screen::S;

constexpr MenuColorsT kMainColors{14, 1, 3};
constexpr MenuColorsT kSecondColors{1, 3, 7};
constexpr MenuColorsT kUtilitiesColors{14, 3, 7};
constexpr MenuColorsT kChoiceColors{11, 1, 3};

constexpr int kEsc = -1;

// Fixed rows of the main menus, numbered from OptionCount on.
constexpr int kConfigureRow = 0;
constexpr int kQuitRow = 1;        // Utilities in the Second menu
constexpr int kUnloadRow = 2;      // Hot Key in the Second menu
constexpr int kOtherMenuRow = 3;   // Second Menu / First Menu

// What a fixed row shows in brackets after it.
enum class Value { Shown, None, HotKey };

struct FixedRowDef {
  char key;
  const char* label;
  Value value;
};
using FixedRows = std::array<FixedRowDef, kFixedRows>;

constexpr FixedRows kFirstMenuRows{{
    {'c', "Configure", Value::Shown},
    {'q', "Quit", Value::Shown},
    {'u', "Unload", Value::None},
    {'s', "Second Menu", Value::None},
}};

constexpr FixedRows kSecondMenuRows{{
    {'c', "Configure", Value::Shown},
    {'u', "Utilities", Value::Shown},
    {'h', "Hot Key", Value::HotKey},
    {'f', "First Menu", Value::Shown},
}};

struct UtilityRowDef {
  char key;
  const char* label;
};

constexpr std::array<UtilityRowDef, 8> kUtilityRows{{
    {'d', "Directory"},
    {'s', "Save Configure"},
    {'l', "Load Configure"},
    {'e', nullptr},  // the Exact Help switch, labelled by its state
    {'o', "Size (Options)"},
    {'c', "Size (Choices)"},
    {'i', "Re-Index HELP"},
    {'r', "Return"},
}};
constexpr int kSaveRow = 1;
constexpr int kExactHelpRow = 3;
constexpr int kUtilitiesReturnRow = 7;

// The rows, the texts shown in brackets after them and the key letters of one box.
struct WorkList {
  std::vector<std::string> rows;
  std::vector<std::string> values;
  std::string keys;

  void Add(std::string row, std::string value, char key) {
    rows.push_back(std::move(row));
    values.push_back(std::move(value));
    keys.push_back(char(std::tolower(static_cast<unsigned char>(key))));
  }
};

// A row that runs a command of the system: "<k> (☻) label".
std::string CommandRow(char key, const std::string& label) {
  return std::string("<") + key + "> (\x02) " + label;
}

// Every menu sets its colours, drops a stale help request and hides the cursor.
void PrepareBox(const MenuColorsT& colors) {
  S.MenuColors = colors;
  S.HelpRequested = false;
  screen::HideCursor();
}

int ShowBox(const std::string& title, const WorkList& w) {
  return screen::MenuBox(title, w.rows, w.values, w.keys, int(w.rows.size()), -1, -1,
                         screen::kFrameRestore);
}

// The caller of a box answers a help request made in it (or in a box it opened).
void AnswerHelpRequest(int r) {
  if (S.HelpRequested && r != kEsc) {
    help::HelpLookup();
    S.HelpRequested = false;
  }
}

std::string FixedRowValue(Value v, int row) {
  switch (v) {
    case Value::Shown: return C.ShownText[row];
    case Value::HotKey: return C.HotKeyName;
    case Value::None: break;
  }
  return {};
}

WorkList MainMenuRows(const FixedRows& fixed) {
  WorkList w;
  const int n = C.OptionCount;
  for (int i = 0; i < n; ++i) {
    const OptionRecord& o = C.options[i];
    w.Add(std::string("<") + o.key + "> " + o.name, C.ShownText[i], o.key);
  }
  for (int k = 0; k < kFixedRows; ++k) {
    w.Add(CommandRow(fixed[k].key, fixed[k].label), FixedRowValue(fixed[k].value, n + k),
          fixed[k].key);
  }
  return w;
}

// The Save row shows the Configure file's full name, or its end when the
// whole would make the box wider than the screen: a deep directory must not
// keep the user from the Utilities. The save itself uses the full name.
std::string SaveRowValue(const std::string& rowText) {
  return screen::TailToFit(R.ConfigureDir + R.ConfigureFileName, screen::kWidestBox - 5 - int(rowText.size()));
}

WorkList UtilityRows() {
  WorkList w;
  for (int i = 0; i < int(kUtilityRows.size()); ++i) {
    const UtilityRowDef& u = kUtilityRows[i];
    const std::string label =
        i == kExactHelpRow ? std::string("Exact Help (") + (R.ExactHelp ? "ON" : "OFF") + ")" : u.label;
    const std::string row = CommandRow(u.key, label);
    w.Add(row, i == kSaveRow ? SaveRowValue(row) : "", u.key);
  }
  return w;
}

WorkList ChoiceRows(const OptionRecord& o) {
  WorkList w;
  for (int c = 0; c < o.choiceCount; ++c) {
    const char key = c < int(o.choiceKeys.size()) ? o.choiceKeys[c] : ' ';
    w.Add(std::string("<") + key + "> " + o.choices[c].name, "", key);
  }
  w.Add("<r> Return", "", 'r');
  return w;
}

// True when the user confirms the quit; Return or Esc cancels.
bool QuitConfirmed() {
  std::string title = "Will quit Qovantrile.";
  if (R.ConfigureChanged) title += " Configure changed, but not saved.";
  WorkList w;
  w.Add("<q> Quit", "", 'q');
  w.Add("<r> Return to Qovantrile", "", 'r');
  S.MenuColors = kMainColors;
  const int a = ShowBox(title, w);
  return a != 1 && a != kEsc;
}

// The bar starts on the last row, so Enter at once means Leave.
void AskUnload() {
  constexpr int kRemoveRow = 1;
  WorkList w;
  w.Add("", "", 'l');
  w.Add("<R> Removed from memory", "", 'r');
  w.Add("<L> Leave Qovantrile in Memory", "", 'l');
  S.MenuColors = kMainColors;
  if (ShowBox(screen::kProductTitle, w) == kRemoveRow) R.UnloadApproved = R.VectorCheck && R.VectorCheck();
}

}  // namespace

int FirstMenu() {
  int r = kEsc;
  bool unloading = false;
  for (;;) {
    // The row numbers of this pass; a dispatch may change OptionCount.
    const int n = C.OptionCount;
    const int quit = n + kQuitRow;
    const int unload = n + kUnloadRow;
    const WorkList w = MainMenuRows(kFirstMenuRows);
    PrepareBox(kMainColors);
    R.MenuLevel = 0;
    r = ShowBox(C.MenuName, w);
    const bool ends = r == quit || r == unload || r == kEsc;
    if (!ends) {
      R.CurrentOption = r;
      RowDispatch(r);
    }
    if (R.LeaveMenus) {
      R.LeaveMenus = false;
      return r;
    }
    AnswerHelpRequest(r);
    // Resident, Quit and Esc only close the pop-up; an unload is always asked.
    const bool ask = R.IsResident ? r == unload : ends;
    if (ask) {
      if (!R.IsResident) r = quit;  // in the foreground Unload and Esc mean Quit
      if (!QuitConfirmed()) continue;
    }
    if (ends) {
      unloading = r == unload;
      break;
    }
  }
  if (unloading) AskUnload();
  AnswerHelpRequest(r);
  return r;
}

void SecondMenu() {
  R.MenuLevel = 1;
  for (;;) {
    const int firstMenu = C.OptionCount + kOtherMenuRow;
    const WorkList w = MainMenuRows(kSecondMenuRows);
    PrepareBox(kSecondColors);
    const int r = ShowBox(C.MenuName, w);
    S.MenuColors = kMainColors;
    if (r != firstMenu && r != kEsc) {
      R.CurrentOption = r;
      RowDispatch(r);
    }
    if (R.LeaveMenus) return;  // still set, so the First menu closes too
    AnswerHelpRequest(r);
    if (r == firstMenu || r == kEsc) return;
  }
}

void UtilitiesMenu() {
  R.MenuLevel = 1;
  int r;
  do {
    const WorkList w = UtilityRows();
    PrepareBox(kUtilitiesColors);
    r = ShowBox("UTILITIES", w);
    if (r == kExactHelpRow) {
      R.ExactHelp = !R.ExactHelp;
    } else if (r != kUtilitiesReturnRow && r != kEsc) {
      editor::RunUtility(r);
    }
    AnswerHelpRequest(r);
  } while (r == kExactHelpRow);
  S.MenuColors = kMainColors;
}

void RowDispatch(int r) {
  S.KeepScreenMode = 0;
  const int n = C.OptionCount;
  const bool first = R.MenuLevel == 0;
  if (r == n + kOtherMenuRow && first) {
    SecondMenu();
  } else if (r == n + kConfigureRow) {
    editor::ConfigureMode();
  } else if (r == n + kQuitRow && !first) {
    UtilitiesMenu();
  } else if (r == n + kUnloadRow && !first) {
    R.HotKeySource = 0;
    editor::SetHotKey();
  } else if (r >= 0 && r < n) {
    // Anything else (a help request, a moved box, a refused box) does nothing.
    ChoiceMenu();
  }
}

void ChoiceMenu() {
  const OptionRecord& o = C.options[R.CurrentOption];
  const int m = o.choiceCount;
  const WorkList w = ChoiceRows(o);
  PrepareBox(kChoiceColors);
  int c = ShowBox(o.name, w);
  // Return, Right arrow, a help request or a moved box give no Choice. A help
  // request stays set for the main menu to answer.
  if (c >= m || c < 0) c = kEsc;
  if (c >= 0) R.CurrentChoice = c;
  ChoiceRun(c);
}

}  // namespace qv::menus
