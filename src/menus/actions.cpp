// The Choice run: Show in Main Menu, the Code-2 prompt and the Choice's Action.
#include "menus/actions.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "files/names.h"
#include "help/help.h"
#include "menus/menus.h"
#include "model/codes.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace qv::menus {

std::string JoinedCode(const ChoiceRecord& choice) {
  return choice.code1.ascii + choice.code2 + choice.code3.ascii;
}

namespace {

// The value of the leading digits of `digits` (none gives 0).
int LeadingNumber(std::string_view digits) {
  int value = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') break;
    value = value * 10 + (d - '0');
  }
  return value;
}

}  // namespace

std::string PrinterBytes(std::string_view code) {
  auto at = [code](size_t k) { return k < code.size() ? code[k] : '\0'; };
  std::string out;
  size_t i = 0;
  while (i < code.size()) {
    if (code[i] != '~') {
      out += code[i++];
    } else if (at(i + 1) == '~') {
      out += '~';
      i += 2;
    } else {
      out += char(LeadingNumber(code.substr(i + 1, 3)) & 0xFF);
      i += 4;
      // The character after an escape is swallowed, except that "~~" there still
      // gives one "~".
      if (at(i) == '~' && at(i + 1) == '~') {
        out += '~';
        i += 2;
      } else {
        i += 1;
      }
    }
  }
  return out.substr(0, out.find('\0'));
}

namespace {

using screen::S;

constexpr size_t kOneLineCap = 48;
constexpr int kMarkerX = 77, kMarkerY = 22;
// RunCommand's result when the command processor could not be started.
constexpr int kNotStarted = -1;
constexpr int kQuitCursorCol = 1, kQuitCursorRow = 24;

// ---------------------------------------------------------------------------
// Show in Main Menu and the Code-2 prompt.

std::string ShownBy(const ChoiceRecord& ch) {
  switch (ch.showInMain) {
    case 1: return ch.name;
    case 2: return ch.code1.ascii;
    case 3: return ch.code2;
    case 4: return ch.code3.ascii;
    default: return {};
  }
}

const char* Code2Filter(int code2Type) {
  static constexpr std::array<const char*, 3> kFilters = {"a", "n", "all"};  // Alpha, Numeric, Both
  return code2Type >= 0 && code2Type < int(kFilters.size()) ? kFilters[code2Type] : "all";
}

void AskCode2(int o, int c) {
  const OptionRecord& opt = C.options[o];
  ChoiceRecord& ch = C.options[o].choices[c];
  const std::string title = std::string("{") + PositionChar(o) + "\\" + PositionChar(c) + "} " +
                            opt.name + "\\" + ch.name + " \xB3 Input:";
  const int maxLength = std::clamp(ch.code2MaxLength, 1, int(kCode2Cap));
  ch.code2 = screen::PromptBox(title, maxLength, Code2Filter(ch.code2Type), ch.code2).substr(0, kCode2Cap);
}

// ---------------------------------------------------------------------------
// The Actions. Each returns false when the menus must stay even for a "quit"
// variant (a DOS command refused in the resident mode).

struct Action;
using Runner = bool (*)(const ChoiceRecord&, const Action&);
struct Action {
  Runner run = nullptr;  // nullptr: None
  int arg = 0;           // frame flag of a screen-line box, KeepScreenMode of help
  bool quit = false;     // closes all menus afterwards
};

bool ToPrinter(const ChoiceRecord& ch, const Action&) {
  // A printer that was ready but did not take the bytes warns as one that was not.
  if (screen::CheckPrinterReady() && !platform::M().PrintBytes(PrinterBytes(JoinedCode(ch)))) {
    screen::PrinterWarning();
  }
  return true;
}

bool OneScreenLine(const ChoiceRecord& ch, const Action& a) {
  screen::MenuBox(ch.name, {JoinedCode(ch).substr(0, kOneLineCap)}, {}, "c", 1, -1, -1, a.arg);
  return true;
}

bool ThreeScreenLines(const ChoiceRecord& ch, const Action& a) {
  screen::MenuBox(ch.name, {ch.code1.ascii, ch.code2, ch.code3.ascii}, {}, "ccc", 3, -1, -1, a.arg);
  return true;
}

bool HelpToScreen(const ChoiceRecord& ch, const Action& a) {
  S.KeepScreenMode = a.arg;
  R.ExactHelp = true;
  S.HelpTopic = ch.name;
  help::HelpViewer(R.ConfigureDir, R.HelpFileName);
  S.KeepScreenMode = 0;
  R.ExactHelp = false;
  S.FooterText = screen::kProductTitle;
  if (a.quit) screen::SetCursorPos(kQuitCursorCol, kQuitCursorRow);
  return true;
}

bool ToKeyboardBuffer(const ChoiceRecord& ch, const Action&) {
  // Code-2 is typed text: it goes with scan code 0.
  static constexpr std::array<uint8_t, kCode2Cap + 1> kNoScan{};
  sendCodeKeys(ch.code1.ascii, ch.code1.scan.data());
  sendCodeKeys(std::string_view(ch.code2).substr(0, kCode2Cap), kNoScan.data());
  sendCodeKeys(ch.code3.ascii, ch.code3.scan.data());
  return true;
}

bool AsDosCommand(const ChoiceRecord& ch, const Action& a) {
  // The pop-up never starts a program over the one it interrupted.
  if (R.IsResident) {
    screen::MenuBox("No Available in TSR Mode", {"<C> Press RETURN"}, {}, "c", 1, -1, -1,
                    screen::kFrameRestore);
    return false;
  }
  if (platform::M().RunCommand(JoinedCode(ch)) == kNotStarted) {
    // Nothing ran, so there is no output to pause on; the menus stay.
    screen::Notice(screen::PathMessage("", platform::M().CommandProcessor(), kCannotStart));
    return false;
  }
  if (!a.quit) {
    screen::MenuBox("", {}, {}, "", screen::kMarkerMode, kMarkerX, kMarkerY, screen::kFrameRestore);
  }
  return true;
}

constexpr int kRemove = screen::kFrameRestore, kKeep = screen::kFrameKeep;
constexpr int kHelpRemove = 1, kHelpKeep = 2;

// By Action number.
constexpr std::array<Action, 18> kActions = {{
    {},                                     // 0 None
    {ToPrinter, 0, false},                  // 1 Code to Printer
    {ToPrinter, 0, true},                   // 2 ... and Quit
    {OneScreenLine, kRemove, false},        // 3 1 Screen Line (remove & return)
    {OneScreenLine, kRemove, true},         // 4 (remove & quit)
    {OneScreenLine, kKeep, false},          // 5 (keep & return)
    {OneScreenLine, kKeep, true},           // 6 (keep & quit)
    {ThreeScreenLines, kRemove, false},     // 7 3 Screen Lines (remove & return)
    {ThreeScreenLines, kRemove, true},      // 8 (remove & quit)
    {ThreeScreenLines, kKeep, false},       // 9 (keep & return)
    {ThreeScreenLines, kKeep, true},        // 10 (keep & quit)
    {HelpToScreen, kHelpRemove, false},     // 11 Help to Screen (remove & return)
    {HelpToScreen, kHelpRemove, true},      // 12 (remove & quit)
    {HelpToScreen, kHelpKeep, false},       // 13 (keep & return)
    {HelpToScreen, kHelpKeep, true},        // 14 (keep & quit)
    {ToKeyboardBuffer, 0, true},            // 15 Keystrokes to Keyboard Buffer
    {AsDosCommand, 0, false},               // 16 Code as DOS Command (return)
    {AsDosCommand, 0, true},                // 17 (quit)
}};

}  // namespace

void ChoiceRun(int c) {
  const int o = R.CurrentOption;
  if (o < 0 || o >= MaxOptions) return;
  OptionRecord& opt = C.options[o];
  // With no Choice picked this applies the Choice number current before, which
  // may have been picked under another Option.
  if (R.CurrentChoice >= 0 && R.CurrentChoice < MaxChoices) {
    C.ShownText[o] = ShownBy(opt.choices[R.CurrentChoice]).substr(0, kShownTextCap);
  }
  if (c < 0 || c >= std::min(opt.choiceCount, MaxChoices)) return;

  const ChoiceRecord& ch = opt.choices[c];
  if (ch.askCode2 == 1) AskCode2(o, c);
  if (ch.action < 1 || ch.action >= int(kActions.size())) return;
  const Action& a = kActions[ch.action];
  if (a.run(ch, a) && a.quit) R.LeaveMenus = true;
}

}  // namespace qv::menus
