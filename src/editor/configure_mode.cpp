// Configure mode: its menu and the step-by-step screens, #1 the Option names
// and #2 the Choice names of one Option; step #3 is the Master Screen.

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/screens.h"
#include "help/help.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::editor {

namespace detail {

using screen::S;

// The byte in the parentheses is 02h for a usable command and 01h for one that is not. The key
// stands first, so CommandRow('r', "Return") starts with "<r> (" and ends with ") Return".
std::string CommandRow(char key, const std::string& label, bool usable) {
  return std::string("<") + key + "> (" + (usable ? '\x02' : '\x01') + ") " + label;
}

// The field takes two characters but only the first is kept. An empty answer leaves the key as it
// was, so a key can be replaced here but not removed.
char AskKey(const std::string& title, char current) {
  const std::string answer = screen::PromptBox(title, 2, "all", std::string(1, current));
  return answer.empty() ? current : answer[0];
}

// choiceKeys may be shorter than the list of Choices; a Choice past its end reads as having a
// blank key.
char ChoiceKey(const menus::OptionRecord& o, int c) {
  return c < int(o.choiceKeys.size()) ? o.choiceKeys[size_t(c)] : ' ';
}

// The row of keys is a text written as held: a key beyond its end fills the
// places before it with blanks, and a blank left there adds nothing.
void AskChoiceKey(const std::string& title, menus::OptionRecord& o, int c) {
  const char key = AskKey(title, ChoiceKey(o, c));
  if (c >= int(o.choiceKeys.size())) {
    if (key == ' ') return;
    o.choiceKeys.resize(size_t(c) + 1, ' ');
  }
  o.choiceKeys[size_t(c)] = key;
}

// True means help was shown and the flag is used up. Esc (-1) is never taken as a help request, so
// it still leaves a screen. Callers clear S.HelpRequested before showing a box, or an old request
// would be answered here.
bool AnswerHelpRequest(int result) {
  if (!S.HelpRequested || result == -1) return false;
  help::HelpLookup();
  S.HelpRequested = false;
  return true;
}

// keyLetters runs parallel to rows, one letter per row in the same order, and is lowered here, so
// callers may pass keys as stored. Callers read a result of 0 or more as the index of the chosen
// row.
int ShowBox(const std::string& title, const std::vector<std::string>& rows,
            const std::vector<std::string>& values, const std::string& keyLetters) {
  return screen::MenuBox(title, rows, values, screen::StrLower(keyLetters), int(rows.size()), -1,
                         -1, screen::kFrameRestore);
}

}  // namespace detail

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

constexpr screen::MenuColorsT kMasterColors{11, 6, 7};  // light cyan on brown
constexpr screen::MenuColorsT kStepColors{14, 2, 7};    // yellow on green

constexpr int kEsc = -1;
// A box that could not be shown comes back at once: the screen is left, or
// it would be asked for again without end.
constexpr int kRefused = screen::kResultRefused;

std::string Pos(int i) { return std::string(1, PositionChar(i)); }

// "<k> name", the row of an Option or a Choice in the step screens.
std::string NameRow(char key, const std::string& name) { return std::string("<") + key + "> " + name; }

void OptionNameAndKey(int i) {
  menus::OptionRecord& o = C.options[i];
  screen::NormalCursor();
  S.FooterText = "{CONFIGURE #1a}";
  o.name = screen::PromptBox("{" + Pos(i) + "} Option Name for {" + C.MenuName + "\\" + o.name + "}",
                             19, "all", o.name);
  // o refers to the stored record, so this title already shows the name just entered.
  o.key = AskKey("{" + Pos(i) + "\\" + Pos(R.CurrentChoice) + "} Select key for {" + o.name + "}",
                 o.key);
  // Set after the prompts whether or not an answer differs from the old value.
  R.ConfigureChanged = true;
  S.FooterText = "{CONFIGURE #1}";
}

void ChoiceNameAndKey(int o, int c) {
  menus::OptionRecord& option = C.options[o];
  menus::ChoiceRecord& choice = option.choices[c];
  screen::NormalCursor();
  S.FooterText = "{CONFIGURE #2a}";
  const std::string where = "{" + Pos(o) + "\\" + Pos(c) + "} ";
  choice.name = screen::PromptBox(
      where + "Choice Name for {" + option.name + "\\" + choice.name + "}", 11, "all", choice.name);
  AskChoiceKey(where + "Select key {" + option.name + "\\" + choice.name + "}", option, c);
  S.FooterText = "{CONFIGURE #2}";
  R.ConfigureChanged = true;
}

// GOTO of screen #2: the last character of the answer names the Option, so
// the shown example followed by the new position works.
void GotoOption(int o) {
  S.FooterText = "{CONFIGURE #2b}";
  const std::string answer = screen::PromptBox("Enter Option {ex:" + Pos(o) + "}", 4, "all", Pos(o));
  if (answer.empty()) return;
  // An answer whose last character matches no Option leaves R.CurrentOption unchanged, and screen
  // #2 comes back for the same one.
  for (int i = 0; i < C.OptionCount; ++i) {
    if (answer.back() == PositionChar(i)) R.CurrentOption = i;
  }
}

}  // namespace

void ConfigureMode() {
  const std::vector<std::string> rows{CommandRow('m', "Master Screen"), CommandRow('r', "Return"),
                                      CommandRow('s', "Step by Step")};
  constexpr int kMaster = 0, kReturn = 1, kSteps = 2;
  for (;;) {
    S.FooterText = screen::kProductTitle;
    S.HelpRequested = false;
    const int r = ShowBox("Switch to configure mode", rows, {}, "mrs");
    AnswerHelpRequest(r);
    if (r == kMaster) {
      S.InConfigureMode = true;
      S.MenuColors = kMasterColors;
      R.CurrentOption = 0;
      MasterScreen();
      S.InConfigureMode = false;
    } else if (r == kSteps) {
      S.InConfigureMode = true;
      R.CurrentOption = 0;
      OptionNamesScreen();
      S.InConfigureMode = false;
    }
    S.FooterText = screen::kProductTitle;
    // Tested last, so coming back from the Master Screen or the steps shows this menu again; only
    // Return, Esc or a refused box leaves it.
    if (r == kReturn || r == kEsc || r == kRefused) return;
  }
}

// Rows 0..n-1 are the Options, n is Return and n+1 is Next Step: with 3 Options, 3 returns and 4
// goes on. Picking an Option makes it current, asks its name and key and goes on to its Choices;
// Next Step keeps the current Option. The rows are rebuilt on each pass, so changed names and keys
// show at once.
void OptionNamesScreen() {
  S.MenuColors = kStepColors;  // kept by screens #2 and #3 reached from here
  for (;;) {
    const int n = C.OptionCount;
    S.FooterText = "{CONFIGURE #1}";
    std::vector<std::string> rows;
    std::string keys;
    for (int i = 0; i < n; ++i) {
      rows.push_back(NameRow(C.options[i].key, C.options[i].name));
      keys += C.options[i].key;
    }
    rows.push_back(CommandRow('r', "Return"));
    rows.push_back(CommandRow('s', "Next Step"));
    screen::HideCursor();
    S.HelpRequested = false;
    const int r = ShowBox("{} Option Names for {" + C.MenuName + "}", rows, {}, keys + "rs");
    if (r == n + 1) {
      ChoiceNamesScreen();
    } else if (r == n || r == kEsc || r == kRefused) {
      S.InConfigureMode = false;
      S.FooterText = screen::kProductTitle;
      return;
    } else if (AnswerHelpRequest(r)) {
      // the screen is shown again
    } else if (r >= 0 && r < n) {
      R.CurrentOption = r;
      OptionNameAndKey(r);
      ChoiceNamesScreen();
    }
  }
}

void ChoiceNamesScreen() {
  for (;;) {
    // Taken once per pass: GOTO, Previous and Next change only R.CurrentOption, and the next pass
    // shows the new Option.
    const int o = R.CurrentOption;
    const menus::OptionRecord& option = C.options[o];
    // The result is read against this list, whatever Option a move makes current.
    const int n = option.choiceCount;
    S.FooterText = "{CONFIGURE #2}";
    std::vector<std::string> rows;
    std::string keys;
    for (int c = 0; c < n; ++c) {
      rows.push_back(NameRow(ChoiceKey(option, c), option.choices[c].name));
      keys += ChoiceKey(option, c);
    }
    // These five rows follow the n Choices, and the results below count on this order. With 2
    // Choices, GOTO is 2, Previous 3, Next 4, Return 5 and Next Step 6. A row added or moved here
    // needs the same change in "gpnrs" and in the n + k tests.
    for (const auto& [key, label] : {std::pair{'g', "GOTO"}, {'p', "Previous Option"},
                                     {'n', "Next Option"}, {'r', "Return"}, {'s', "Next Step"}}) {
      rows.push_back(CommandRow(key, label));
    }
    screen::HideCursor();
    S.HelpRequested = false;
    const int r = ShowBox("{" + Pos(o) + "} Choice Name for {" + option.name + "}", rows, {},
                          keys + "gpnrs");
    // Comes before the row tests, so a row returned along with a help request is not acted on.
    if (AnswerHelpRequest(r)) continue;
    if (r == kEsc || r == n + 3 || r == kRefused) return;
    if (r == n) {
      GotoOption(o);
    } else if (r == n + 1) {
      // Previous and Next wrap around: with 5 Options, Previous from 0 gives 4 and Next from 4
      // gives 0.
      R.CurrentOption = o > 0 ? o - 1 : C.OptionCount - 1;
    } else if (r == n + 2) {
      R.CurrentOption = o < C.OptionCount - 1 ? o + 1 : 0;
    } else if (r == n + 4) {
      MasterScreen();
    } else if (r >= 0 && r < n) {
      R.CurrentChoice = r;
      ChoiceNameAndKey(o, r);
      MasterScreen();
    }
  }
}

}  // namespace qv::editor
