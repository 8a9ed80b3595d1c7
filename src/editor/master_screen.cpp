// The Master Screen: every setting of one Choice as a row with its value in
// brackets; picking a row edits that setting in a sub-screen, and further rows
// move to another Option or Choice, open help, or return.

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/screens.h"
#include "help/help.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::editor {

namespace {

using detail::AnswerHelpRequest;
using detail::AskChoiceKey;
using detail::AskKey;
using detail::ChoiceKey;
using detail::CommandRow;
using detail::ShowBox;
using menus::C;
using menus::PositionChar;
using menus::R;
using screen::S;

constexpr int kEsc = -1;

// The rows by index, as the key letters "123456789abcgvopnr" pick them.
enum Row {
  kMenuName, kOptionName, kChoiceName, kShowInMain, kCode1, kAskCode2, kCode2, kCode2Length,
  kCode3, kAction, kOptionHelp, kChoiceHelp, kGoto, kPreviousOption, kNextOption,
  kPreviousChoice, kNextChoice, kReturn, kRowCount
};
constexpr const char* kRowKeys = "123456789abcgvopnr";

// The lists of the sub-screens. A value in brackets is the list row's text
// after its key ("<1> " is four characters); an Action's also after the
// command marker.
const std::vector<std::string> kShowInMainRows{"<1> None",   "<2> Choice Name", "<3> Code 1",
                                               "<4> Code 2", "<5> Code 3",      "<6> Abort"};
const std::vector<std::string> kAskCode2Rows{"<n> No", "<y> Yes", "<r> Return"};
const std::vector<std::string> kCode2TypeRows{"<a> Alpha", "<n> Numeric", "<b> Both", "<r> Return"};
constexpr size_t kListKeyLength = 4;
constexpr size_t kCommandKeyLength = 8;

constexpr std::array<const char*, 18> kActionNames{
    "None",
    "Code to Printer",
    "Code to Printer and Quit",
    "Code to 1 Screen Line (remove & return)",
    "Code to 1 Screen Line (remove & quit)",
    "Code to 1 Screen Line (keep & return)",
    "Code to 1 Screen Line (keep & quit)",
    "Code to 3 Screen Lines (remove & return)",
    "Code to 3 Screen Lines (remove & quit)",
    "Code to 3 Screen Lines (keep & return)",
    "Code to 3 Screen Lines (keep & quit)",
    "Help to Screen (remove & return)",
    "Help to Screen (remove & quit)",
    "Help to Screen (keep & return)",
    "Help to Screen (keep & quit)",
    "Keystrokes to Keyboard Buffer",
    "Code as DOS Command (return)",
    "Code as DOS Command (quit)",
};
constexpr const char* kActionKeys = "123456789abcdefghi";

const std::vector<std::string>& ActionRows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> r;
    for (size_t i = 0; i < kActionNames.size(); ++i) r.push_back(CommandRow(kActionKeys[i], kActionNames[i]));
    r.push_back(CommandRow('r', "Return"));
    return r;
  }();
  return rows;
}

// The value shown for a stored index into a list; nothing for an index the
// list does not have (a Configure file can hold anything).
std::string ListValue(const std::vector<std::string>& rows, int index, size_t keyLength) {
  if (index < 0 || index >= int(rows.size())) return {};
  return rows[size_t(index)].substr(keyLength);
}

std::string Pos(int i) { return std::string(1, PositionChar(i)); }

menus::OptionRecord& CurrentOption() { return C.options[R.CurrentOption]; }
menus::ChoiceRecord& CurrentChoice() { return CurrentOption().choices[R.CurrentChoice]; }

// "{o\c} "
std::string Where() { return "{" + Pos(R.CurrentOption) + "\\" + Pos(R.CurrentChoice) + "} "; }

// The title of the sub-screens on the Choice path: "{o\c} Option\Choice │ label".
std::string ChoicePath(const std::string& label) {
  return Where() + CurrentOption().name + "\\" + CurrentChoice().name + " \xB3 " + label;
}

struct Screen {
  std::vector<std::string> rows;
  std::vector<std::string> values;
};

Screen BuildRows() {
  const menus::OptionRecord& o = CurrentOption();
  const menus::ChoiceRecord& c = CurrentChoice();
  const bool asked = c.askCode2 == 1;
  Screen s;
  s.rows = {
      CommandRow('1', "Menu Name"),
      CommandRow('2', "Option Name/<Key>"),
      CommandRow('3', "Choice Name/<Key>"),
      CommandRow('4', "Show in Main Menu"),
      CommandRow('5', "Enter Code-1"),
      CommandRow('6', "User input Code-2"),
      CommandRow('7', asked ? "User input type" : "Enter Code-2"),
      CommandRow('8', "User input length", asked),
      CommandRow('9', "Enter Code-3"),
      CommandRow('a', "Action"),
      CommandRow('b', "Option Help Screen"),
      CommandRow('c', "Choice Help Screen"),
      CommandRow('g', "GOTO"),
      CommandRow('v', "Previous Option"),
      CommandRow('o', "Next Option"),
      CommandRow('p', "Previous Choice"),
      CommandRow('n', "Next Choice"),
      CommandRow('r', "Return"),
  };
  s.values.assign(kRowCount, "");
  s.values[kMenuName] = C.MenuName;
  s.values[kOptionName] = std::string("<") + o.key + "> " + o.name;
  s.values[kChoiceName] = std::string("<") + ChoiceKey(o, R.CurrentChoice) + "> " + c.name;
  s.values[kShowInMain] = ListValue(kShowInMainRows, c.showInMain, kListKeyLength);
  // The codes as their raw bytes: an extended key shows as the glyph of 1.
  s.values[kCode1] = c.code1.ascii;
  s.values[kAskCode2] = ListValue(kAskCode2Rows, c.askCode2, kListKeyLength);
  s.values[kCode2] = asked ? ListValue(kCode2TypeRows, c.code2Type, kListKeyLength) : c.code2;
  if (asked) s.values[kCode2Length] = std::to_string(c.code2MaxLength);
  s.values[kCode3] = c.code3.ascii;
  s.values[kAction] = ListValue(ActionRows(), c.action, kCommandKeyLength);
  return s;
}

// One of the lists #3d, #3f, #3g: a row below `storable` is the new value.
// Abort, Return, Esc and a Left arrow (which asks for no help here) keep it.
void PickFromList(const char* tag, const std::string& label, const std::vector<std::string>& rows,
                  const std::string& keys, int storable, int& field) {
  S.FooterText = tag;
  const int r = ShowBox(ChoicePath(label), rows, {}, keys);
  S.HelpRequested = false;
  if (r >= 0 && r < storable) {
    field = r;
    R.ConfigureChanged = true;
  }
}

void EditMenuName() {
  S.FooterText = "{CONFIGURE #3a}";
  C.MenuName = screen::PromptBox("Enter Name for Main Menu-", 14, "all", C.MenuName);
  R.ConfigureChanged = true;
}

void EditOptionName() {
  menus::OptionRecord& o = CurrentOption();
  S.FooterText = "{CONFIGURE #3b}";
  o.name = screen::PromptBox(Where() + "Option Name for {" + o.name + "}", 19, "all", o.name);
  o.key = AskKey(Where() + "Select key for {" + o.name + "}", o.key);
  R.ConfigureChanged = true;
}

void EditChoiceName() {
  menus::OptionRecord& o = CurrentOption();
  menus::ChoiceRecord& c = CurrentChoice();
  S.FooterText = "{CONFIGURE #3c}";
  c.name = screen::PromptBox(Where() + "Choice Name for {" + o.name + "\\" + c.name + "}", 11, "all",
                             c.name);
  AskChoiceKey(Where() + "Select key {" + o.name + "\\" + c.name + "}", o, R.CurrentChoice);
  R.ConfigureChanged = true;
}

void EditCodeRow(const char* tag, const char* label, menus::CodeString& code) {
  S.FooterText = tag;
  EditCode(ChoicePath(label), menus::MaxCodeKeys, code);
  R.ConfigureChanged = true;
}

void EditCode2() {
  menus::ChoiceRecord& c = CurrentChoice();
  S.FooterText = "{CONFIGURE #3g}";
  if (c.askCode2 == 1) {
    PickFromList("{CONFIGURE #3g}", "Code-2 type", kCode2TypeRows, "anbr", 3, c.code2Type);
    return;
  }
  c.code2 = screen::PromptBox(ChoicePath("Enter Code-2"), 15, "all", c.code2);
  R.ConfigureChanged = true;
}

void EditCode2Length() {
  menus::ChoiceRecord& c = CurrentChoice();
  if (c.askCode2 != 1) return;
  S.FooterText = "{CONFIGURE #3h}";
  const std::string answer =
      screen::PromptBox(ChoicePath("Code-2 max. length"), 3, "n", std::to_string(c.code2MaxLength));
  const int n = std::atoi(answer.c_str());  // empty reads as 0, which is refused
  if (n >= 1 && n <= int(menus::kCode2Cap)) c.code2MaxLength = n;
  R.ConfigureChanged = true;
}

void EditAction() {
  S.FooterText = "{CONFIGURE #3j}";
  S.HelpRequested = false;
  const std::string keys = std::string(kActionKeys) + "r";
  const int r = ShowBox(ChoicePath("Action"), ActionRows(), {}, keys);
  if (AnswerHelpRequest(r)) return;  // help on an Action closes the list unchanged
  if (r >= 0 && r < int(kActionNames.size())) {
    CurrentChoice().action = r;
    R.ConfigureChanged = true;
  }
}

// GOTO: the first character names the Option, the last the Choice, so the
// shown example followed by two more characters moves to the new pair.
void Goto() {
  S.FooterText = "{CONFIGURE #3k}";
  const std::string example = Pos(R.CurrentOption) + Pos(R.CurrentChoice);
  const std::string answer =
      screen::PromptBox("Enter Option and Choice to Goto {ex:" + example + "}", 4, "all", example);
  if (!answer.empty()) {
    for (int i = 0; i < C.OptionCount; ++i) {
      if (answer.front() == PositionChar(i)) R.CurrentOption = i;
    }
    for (int j = 0; j < CurrentOption().choiceCount; ++j) {
      if (answer.back() == PositionChar(j)) R.CurrentChoice = j;
    }
  }
  S.FooterText = "{CONFIGURE #3}";
}

// Steps within 0..count-1, wrapping at both ends; a position left beyond the
// count (the Choice kept from an Option with more Choices) comes back in range.
int Step(int at, int delta, int count) {
  if (delta < 0) return at <= 0 || at > count ? count - 1 : at - 1;
  return at + 1 >= count ? 0 : at + 1;
}

void ActOnRow(int r) {
  menus::ChoiceRecord& c = CurrentChoice();
  switch (r) {
    case kMenuName: EditMenuName(); break;
    case kOptionName: EditOptionName(); break;
    case kChoiceName: EditChoiceName(); break;
    case kShowInMain:
      PickFromList("{CONFIGURE #3d}", "Show in Main Menu", kShowInMainRows, "123456", 5, c.showInMain);
      break;
    case kCode1: EditCodeRow("{CONFIGURE #3e}", "Enter Code-1", c.code1); break;
    case kAskCode2:
      PickFromList("{CONFIGURE #3f}", "User input Code-2", kAskCode2Rows, "nyr", 2, c.askCode2);
      break;
    case kCode2: EditCode2(); break;
    case kCode2Length: EditCode2Length(); break;
    case kCode3: EditCodeRow("{CONFIGURE #3i}", "Enter Code-3", c.code3); break;
    case kAction: EditAction(); break;
    case kOptionHelp: help::HelpOnName(CurrentOption().name); break;
    case kChoiceHelp: help::HelpOnName(c.name); break;
    case kGoto: Goto(); break;
    case kPreviousOption: R.CurrentOption = Step(R.CurrentOption, -1, C.OptionCount); break;
    case kNextOption: R.CurrentOption = Step(R.CurrentOption, +1, C.OptionCount); break;
    case kPreviousChoice:
      R.CurrentChoice = Step(R.CurrentChoice, -1, CurrentOption().choiceCount);
      break;
    case kNextChoice: R.CurrentChoice = Step(R.CurrentChoice, +1, CurrentOption().choiceCount); break;
    default: break;  // a moved box: shown again
  }
}

}  // namespace

void MasterScreen() {
  for (;;) {
    S.FooterText = "{CONFIGURE #3}";
    const Screen s = BuildRows();
    screen::HideCursor();
    S.HelpRequested = false;
    const std::string title = Where() + "Settings for {" + CurrentOption().name + "\\" +
                              CurrentChoice().name + "}";
    const int r = ShowBox(title, s.rows, s.values, kRowKeys);
    if (r == kReturn || r == kEsc || r == screen::kResultRefused) return;
    if (AnswerHelpRequest(r)) continue;
    ActOnRow(r);
  }
}

}  // namespace qv::editor
