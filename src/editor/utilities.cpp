// The Utilities dispatcher and the two size screens. The sizes only change
// counts: the names, codes and Actions of hidden Options and Choices stay in
// memory, so raising a count again brings them back unchanged.

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "help/help.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::editor {

namespace {

using menus::C;
using menus::R;
using screen::S;

// Counts are typed into three-digit fields with the digit filter; an empty
// answer reads as 0, which the range check then refuses.
int AnswerNumber(const std::string& answer) { return std::atoi(answer.c_str()); }

bool ValidCount(int n) { return n >= 1 && n <= menus::MaxOptions; }

// Asks for a count with the size screens' prompt; 0 when the answer is not a
// count of 1 to 9.
int AskCount(const std::string& title, int current) {
  int n = AnswerNumber(screen::PromptBox(title, 3, "n", std::to_string(current)));
  return ValidCount(n) ? n : 0;
}

void ReIndexHelpFile() { help::ReIndexHelp(R.HelpFileName); }
void SaveConfigure() { SaveConfigureDialog(); }
void LoadConfigure() { LoadConfigureDialog(); }

// The operations of the Utilities rows, by row; Exact Help (3) is switched by
// the Utilities menu itself and Return (7) leaves it.
using Utility = void (*)();
constexpr Utility kUtilities[] = {
    ListDirectory, SaveConfigure, LoadConfigure, nullptr, SetOptionCount, SetChoiceCounts,
    ReIndexHelpFile,
};
constexpr int kUtilityCount = int(std::size(kUtilities));

// One Choices screen: the Options with their counts and the Return row.
int ShowChoiceCounts() {
  const int n = C.OptionCount;
  std::vector<std::string> rows;
  std::vector<std::string> keyTexts;
  for (int i = 0; i < n; ++i) {
    rows.push_back("<" + std::string(1, char('1' + i)) + "> " + C.options[i].name);
    keyTexts.push_back(std::to_string(C.options[i].choiceCount));
  }
  rows.push_back("<r> (\x02) Return");
  keyTexts.emplace_back();
  const std::string keyLetters = std::string("123456789ab").substr(0, n) + "r";
  screen::HideCursor();
  return screen::MenuBox("{} Edit Number of Choices for Options ", rows, keyTexts, keyLetters,
                         n + 1, -1, -1, screen::kFrameRestore);
}

}  // namespace

void RunUtility(int row) {
  if (row < 0 || row >= kUtilityCount || !kUtilities[row]) return;
  kUtilities[row]();
}

void SetOptionCount() {
  S.FooterText = "{SIZE #1}";
  int n = AskCount("Enter Number of Desired Options", C.OptionCount);
  S.FooterText = screen::kProductTitle;
  if (!n) return;
  // The Hot Key's name rides on fixed row 2, which moves with the count.
  std::string hotKeyName = C.ShownText[C.FixedRow(2)];
  C.ShownText[C.FixedRow(2)].clear();
  C.OptionCount = n;
  C.ShownText[C.FixedRow(2)] = hotKeyName;
}

void SetChoiceCounts() {
  for (;;) {
    S.FooterText = "{SIZE #2}";
    const int r = ShowChoiceCounts();
    const bool optionPicked = r >= 0 && r < C.OptionCount;
    if (optionPicked) {
      menus::OptionRecord& option = C.options[r];
      R.CurrentOption = r;
      screen::NormalCursor();
      int m = AskCount("Enter Number of Options for {" + option.name + "}", option.choiceCount);
      if (!m) break;
      option.choiceCount = m;
    }
    if (S.HelpRequested && r != -1) {
      help::HelpLookup();
      S.HelpRequested = false;
    }
    if (!optionPicked) break;
  }
  S.FooterText = screen::kProductTitle;
}

}  // namespace qv::editor
