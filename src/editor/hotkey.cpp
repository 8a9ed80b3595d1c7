// The Hot Key setting: from the user, from the command line, or rebuilt from
// the stored values. The scan code, the shift mask and the shown name change
// together or not at all.
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/configure.h"
#include "screen/screen.h"

namespace qv::editor {
namespace {

using menus::C;
using menus::R;

struct ShiftChoice {
  const char* row;  // "<1> RShift": the name starts after the four-character key
  uint16_t mask;    // Num Lock bit plus the key's own bit of the shift byte
};

constexpr std::array<ShiftChoice, 5> kShiftChoices{{
    {"<1> RShift", 33},
    {"<2> LShift", 34},
    {"<3> Ctrl", 36},
    {"<4> Alt", 40},
    {"<5> None", 0},
}};
constexpr int kRShift = 0;
constexpr int kNone = 4;
constexpr size_t kNameStart = 4;

constexpr int kSourceUser = 0;
constexpr int kSourceCommandLine = 1;

// F1..F10 report 59..68, F11 and F12 report 87 and 88.
constexpr int kFirstScan = 58;
constexpr int kHighKeysGap = 18;
constexpr int kFirstHighScan = 87;
constexpr int kMaxKeyNumber = 12;

struct HotKeyAnswer {
  int choice;          // index into kShiftChoices
  std::string number;  // the key number as typed (or as written from the scan code)
};

// Masks that are none of the table's count as RShift.
int ChoiceFromMask(uint16_t mask) {
  for (int i = 0; i < int(kShiftChoices.size()); ++i) {
    if (kShiftChoices[i].mask == mask) return i;
  }
  return kRShift;
}

// A single letter naming the shift key (R, L, C, A or N); anything else is RShift.
int ChoiceFromWord(const std::string& word) {
  if (word.size() != 1) return kRShift;
  const char letter = char(std::toupper(static_cast<unsigned char>(word[0])));
  for (int i = 0; i < int(kShiftChoices.size()); ++i) {
    if (kShiftChoices[i].row[kNameStart] == letter) return i;
  }
  return kRShift;
}

// The function key a scan code is, 0 for any other key (scan codes between
// F10's and F11's are no function key).
int KeyNumberOfScan(uint16_t scan) {
  if (scan > kFirstScan && scan <= kFirstScan + 10) return scan - kFirstScan;
  if (scan >= kFirstHighScan && scan <= kFirstHighScan + 1) return scan - kFirstScan - kHighKeysGap;
  return 0;
}

HotKeyAnswer FromStoredValues() {
  return {ChoiceFromMask(C.HotKeyShift), std::to_string(KeyNumberOfScan(C.HotKeyScan))};
}

// Stored values that name no function key (a Configure file may hold any
// scan code): the key that pops the menu up has no name to show, and the
// name of the Hot Key before must not stand for it.
void ClearName() {
  C.HotKeyName.clear();
  C.ShownText[C.FixedRow(3)].clear();
  C.ShownText[C.FixedRow(2)].clear();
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
    for (const ShiftChoice& s : kShiftChoices) r.push_back(s.row);
    r.push_back("<A> Abort");
    return r;
  }();
  const int abortRow = int(kShiftChoices.size());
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
    if (n > kMaxKeyNumber) return n;  // already out of range; stop before it can overflow
  }
  return n;
}

void Apply(const HotKeyAnswer& a, int number) {
  C.HotKeyScan = uint16_t(number + kFirstScan + (number > 10 ? kHighKeysGap : 0));
  C.HotKeyShift = kShiftChoices[a.choice].mask;
  std::string name;
  if (a.choice != kNone) name = std::string(kShiftChoices[a.choice].row + kNameStart) + "-";
  name += "F" + a.number;
  C.HotKeyName = name.substr(0, menus::kHotKeyNameCap);
  // The name lives in the shown text of fixed row 2; fixed row 3's is emptied.
  C.ShownText[C.FixedRow(3)].clear();
  C.ShownText[C.FixedRow(2)] = C.HotKeyName;
}

}  // namespace

void SetHotKey() {
  screen::S.HelpRequested = false;
  std::optional<HotKeyAnswer> answer;
  switch (R.HotKeySource) {
    case kSourceUser: answer = FromUser(); break;
    case kSourceCommandLine: answer = FromCommandLine(); break;
    default: answer = FromStoredValues(); break;
  }
  if (!answer) return;
  const int number = LeadingNumber(answer->number);
  if (number < 1 || number > kMaxKeyNumber) {
    const bool fromStoredValues = R.HotKeySource != kSourceUser && R.HotKeySource != kSourceCommandLine;
    if (fromStoredValues) ClearName();
    return;
  }
  Apply(*answer, number);
}

}  // namespace qv::editor
