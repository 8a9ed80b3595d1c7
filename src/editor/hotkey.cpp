// The Hot Key setting: from the user, from the command line, or rebuilt from
// the stored values (the model builds it, model/hotkey.h). The scan code, the
// shift mask and the shown name change together or not at all.
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/configure.h"
#include "model/hotkey.h"
#include "screen/screen.h"

namespace qv::editor {
namespace {

using menus::C;
using menus::R;

constexpr int kSourceUser = 0;
constexpr int kSourceCommandLine = 1;

struct HotKeyAnswer {
  int choice;          // index into kHotKeyShifts
  std::string number;  // the key number as typed
};

// A single letter naming the shift key (R, L, C, A or N); anything else is RShift.
int ChoiceFromWord(const std::string& word) {
  if (word.size() != 1) return menus::kHotKeyRShift;
  const char letter = char(std::toupper(static_cast<unsigned char>(word[0])));
  for (int i = 0; i < int(menus::kHotKeyShifts.size()); ++i) {
    if (menus::kHotKeyShifts[i].row[menus::kHotKeyShiftNameStart] == letter) return i;
  }
  return menus::kHotKeyRShift;
}

// The last two words of the command line: shift letter, then key number.
std::optional<HotKeyAnswer> FromCommandLine() {
  const auto& words = R.Args;
  if (words.size() < 2) return std::nullopt;
  return HotKeyAnswer{ChoiceFromWord(words[words.size() - 2]), words.back()};
}

std::string DigitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  }
  return digits;
}

std::optional<HotKeyAnswer> FromUser() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> r;
    for (const menus::HotKeyShift& s : menus::kHotKeyShifts) r.push_back(s.row);
    r.push_back("<A> Abort");
    return r;
  }();
  const int abortRow = int(menus::kHotKeyShifts.size());
  const int r = screen::MenuBox("<K> Hot Key (Special Key)", rows, {}, "12345a", int(rows.size()),
                                -1, -1, screen::kFrameRestore);
  if (r < 0 || r >= abortRow) return std::nullopt;  // Abort, Right, Esc, help, moved box
  const std::string number = screen::PromptBox("<K> Hot Key (Function Key Number 1 - 12)", 3, "n",
                                               DigitsOf(C.HotKeyName));
  return HotKeyAnswer{r, number};
}

// Decimal value of the leading digits; 0 when there are none.
int LeadingNumber(const std::string& text) {
  int n = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    n = n * 10 + (c - '0');
    if (n > menus::kMaxHotKeyNumber) return n;  // already out of range; stop before it can overflow
  }
  return n;
}

}  // namespace

void SetHotKey() {
  screen::S.HelpRequested = false;
  std::optional<HotKeyAnswer> answer;
  switch (R.HotKeySource) {
    case kSourceUser: answer = FromUser(); break;
    case kSourceCommandLine: answer = FromCommandLine(); break;
    default: menus::HotKeyFromStoredValues(C); return;
  }
  if (!answer) return;
  const int number = LeadingNumber(answer->number);
  if (number < 1 || number > menus::kMaxHotKeyNumber) return;
  menus::ApplyHotKey(C, answer->choice, answer->number, number);
}

}  // namespace qv::editor
