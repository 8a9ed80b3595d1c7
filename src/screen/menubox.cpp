// The menu box engine: measures, places and draws every box of the system, then
// runs its selection bar, its prompt field or its pause marker.
#include <algorithm>
#include <climits>

#include "screen/keycodes.h"
#include "screen/screen.h"

namespace qv::screen {

namespace {

using namespace detail;
using platform::M;
using Rows = std::vector<std::string>;

constexpr int kTitleFore = 15, kTitleBack = 4;  // title and footer: white on red
constexpr int kBlinkingWhite = 143;             // 15 with the blink bit
constexpr int kKeyTextFore = 15;
constexpr int kBarFore = 0;
// Boxes no wider than the product title plus its margin carry no footer.
constexpr int kNarrowestFooterBox = 19;
constexpr uint8_t kMarkerChar = 2;
constexpr int kPositions = 9;
constexpr int kNoResult = INT_MIN;  // a key that leaves the box open
constexpr int kKeepScreen = 2;      // KeepScreenMode of the help-to-screen Actions

constexpr uint16_t kEndKey = platform::MakeKey(kScanEnd, 0);

constexpr const char* kRangeError = "range error";
constexpr const char* kWontFit = "menu won't fit";
constexpr const char* kVideoModeError = "video must be in 80 column txt mode";

enum class Mode { Menu, Prompt, Marker };

// A box being opened. `n` is the row count the placement formulas use: the
// count, 1 for the prompt, -1 for the marker. right and bottom are inclusive.
struct Box {
  Mode mode = Mode::Menu;
  int n = 0;
  int W = 0;
  int x = 0, y = 0;
  int right = 0, bottom = 0;
};

int Len(const std::string& s) { return int(s.size()); }

const std::string& At(const Rows& texts, int i) {
  static const std::string empty;
  return i >= 0 && size_t(i) < texts.size() ? texts[size_t(i)] : empty;
}

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

int Refuse(const char* message) {
  M().StdoutText(message);
  return kResultRefused;
}

// The field's maximum length from its decimal text (leading digits only).
int PromptMaxLength() {
  int value = 0;
  for (char c : S.PromptFields.maxLength) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

Box NewBox(int count, int x, int y) {
  Box box;
  box.mode = count == kPromptMode ? Mode::Prompt : count == kMarkerMode ? Mode::Marker : Mode::Menu;
  box.n = box.mode == Mode::Prompt ? 1 : count;
  box.x = x;
  box.y = y;
  return box;
}

// Each widening compares the bare length and then adds the margin.
int MeasureWidth(const std::string& title, const Rows& rows, const Rows& keyTexts, const Box& box) {
  int W = Len(title) + 4;
  if (Len(S.FooterText) > W) W = Len(S.FooterText) + 4;
  if (box.mode == Mode::Marker) return W;
  for (int i = 0; i < box.n; ++i) {
    const int need = Len(At(rows, i)) + Len(At(keyTexts, i)) + 5;
    if (need > W) W = need;
  }
  if (box.mode == Mode::Prompt) {
    // The field holds its maximum length, or an initial text that is longer
    // (the first key may add one character more, which the margin takes).
    // The box keeps its margin around the field, so that what the editor
    // draws stays inside the frame and goes when the box is restored.
    const int extent = std::max(PromptMaxLength(), Len(S.PromptFields.editBuffer));
    const int field = Len(S.PromptFields.label) + extent;
    if (field + 4 > W) W = field + 4;
  }
  return W;
}

void Centre(Box& box) {
  if (box.x < 0) box.x = (80 - box.W) / 2;
  if (box.y < 0) box.y = (24 - box.n) / 2;
}

bool InRange(const Box& box) { return box.y >= 0 && box.y <= 24 && box.x >= 0 && box.x <= 79; }

// How a placement sets one coordinate: keep it, 0, or as far as the box allows.
enum class Place { Keep, Zero, Far };
struct Placement {
  Place x, y;
};
constexpr Placement kPlacements[kPositions] = {
    {Place::Keep, Place::Keep}, {Place::Far, Place::Keep},  {Place::Zero, Place::Far},
    {Place::Keep, Place::Far},  {Place::Far, Place::Far},   {Place::Zero, Place::Zero},
    {Place::Keep, Place::Zero}, {Place::Far, Place::Zero},  {Place::Zero, Place::Keep},
};

int Placed(Place rule, int value, int far) {
  return rule == Place::Keep ? value : rule == Place::Zero ? 0 : far;
}

void ApplyMenuPosition(Box& box) {
  if (S.MenuPosition < 0 || S.MenuPosition >= kPositions) return;
  const Placement& p = kPlacements[S.MenuPosition];
  box.x = Placed(p.x, box.x, 79 - box.W);  // right frame in column 79
  box.y = Placed(p.y, box.y, 23 - box.n);  // bottom frame on row 24
}

void SetCorners(Box& box) {
  if (box.mode == Mode::Marker) {
    box.right = box.x + 2;
    box.bottom = box.y + 2;
  } else {
    box.right = box.x + box.W;
    box.bottom = box.y + box.n + 1;
  }
}

// The marker is also refused when it would run past column 79, so that it
// never wraps onto the next row.
bool Fits(const Box& box) { return box.bottom + 1 <= platform::kRows && box.right + 1 <= platform::kCols; }

void SaveBox(const Box& box) {
  SaveAndClearRect(box.x, box.right + 1, box.y, box.bottom + 1, S.ScreenSaveArea, 1);
}

void RestoreBox(const Box& box) { RestoreRect(box.x, box.right + 1, box.y, box.bottom + 1, S.ScreenSaveArea); }

void MovePosition(int delta) {
  S.MenuPosition += delta;
  if (S.MenuPosition < 0) S.MenuPosition = kPositions - 1;
  if (S.MenuPosition >= kPositions) S.MenuPosition = 0;
}

void DrawFooter(int W, int col, int row) {
  if (W <= kNarrowestFooterBox) return;
  std::string text = S.FooterText;
  int fore = kTitleFore;
  if (!S.InConfigureMode) {
    if (text.find("Qo") != std::string::npos) text = kProductTitle;
  } else if (text.find("CON") != std::string::npos) {
    fore = kBlinkingWhite;
  }
  PutText(col + (W - Len(text)) / 2, row, text, fore, kTitleBack);
}

// --- the prompt field and the pause marker ----------------------------------

int RunPrompt(const Box& box) {
  PromptFieldsT& fields = S.PromptFields;
  SetCursorPos(box.x + 2 + Len(fields.label), box.y + 1);
  const std::string text = EditLine(PromptMaxLength(), fields.filter, fields.editBuffer);
  fields.editBuffer = text.substr(0, kEditBufferCapacity);
  return 0;
}

int RunMarker(const Box& box) {
  PutCell(box.x + 1, box.y + 1, kMarkerChar, S.MenuColors.MenuFore, S.MenuColors.MenuBack);
  for (;;) {
    const uint16_t key = ReadKey();
    const uint8_t ch = key & 0xFF, scan = key >> 8;
    if (ch == kEnter) return 0;
    if (ch == kEsc) return -1;
    if (ch != 0) continue;
    switch (scan) {
      case kScanRight:
        return 0;
      case kScanLeft:
        S.HelpRequested = true;
        S.HelpTopic.clear();
        return kResultAgain;
      case kScanCtrlLeft:
        MovePosition(-1);
        return kResultAgain;
      case kScanCtrlRight:
        MovePosition(+1);
        return kResultAgain;
      default:
        break;
    }
  }
}

// --- the selection bar -------------------------------------------------------

struct Bar {
  int row;
  int n;
  const Rows& rows;
};

// Extended keys of the selection loop: each moves the bar or ends the box.
struct ExtendedKey {
  uint8_t scan;
  int (*act)(Bar&);
};
constexpr size_t kHelpTopicCapacity = 64;
const ExtendedKey kExtendedKeys[] = {
    {kScanHome, [](Bar& b) { b.row = 0; return kNoResult; }},
    {kScanUp, [](Bar& b) { b.row -= 1; return kNoResult; }},
    {kScanPgUp, [](Bar& b) { b.row -= 2; return kNoResult; }},
    {kScanLeft,
     [](Bar& b) {
       S.HelpRequested = true;
       S.HelpRow = b.row;
       S.HelpTopic = At(b.rows, b.row).substr(0, kHelpTopicCapacity);
       return kResultAgain;
     }},
    {kScanRight, [](Bar& b) { return b.n - 1; }},
    {kScanEnd, [](Bar& b) { b.row = b.n - 1; return kNoResult; }},
    {kScanDown, [](Bar& b) { b.row += 1; return kNoResult; }},
    {kScanPgDn, [](Bar& b) { b.row += 2; return kNoResult; }},
    {kScanCtrlLeft, [](Bar&) { MovePosition(-1); return kResultAgain; }},
    {kScanCtrlRight, [](Bar&) { MovePosition(+1); return kResultAgain; }},
};

int ActOnCharacter(Bar& bar, uint8_t ch, const std::string& keyLetters) {
  const size_t pick = keyLetters.find(char(Lower(ch)));
  if (pick != std::string::npos) return int(pick);
  if (ch == kEnter) return bar.row;
  if (ch == kEsc) return -1;
  if (ch == kSpace) bar.row += 1;
  return kNoResult;
}

int ActOnExtended(Bar& bar, uint8_t scan) {
  for (const ExtendedKey& k : kExtendedKeys)
    if (k.scan == scan) return k.act(bar);
  return kNoResult;
}

void Wrap(Bar& bar) {
  if (bar.row >= bar.n) bar.row = 0;
  if (bar.row < 0) bar.row = bar.n - 1;
}

void DrawBarRow(int x, int y, const Bar& bar, int fore, int back) {
  SetCursorPos(x + 1, y + 1 + bar.row);
  PutText(x + 2, y + 1 + bar.row, At(bar.rows, bar.row), fore, back);
}

}  // namespace

// ---------------------------------------------------------------------------

void DrawMenuText(const std::string& title, int W, const Rows& rows, const Rows& keyTexts, int col,
                  int row, int n) {
  const int fore = S.MenuColors.MenuFore, back = S.MenuColors.MenuBack;
  PutText(col + (W - Len(title)) / 2, row - 1, title, kTitleFore, kTitleBack);
  for (int i = 0; i < n; ++i) {
    const std::string& text = At(rows, i);
    const std::string& key = At(keyTexts, i);
    PutText(col + 1, row + i, text, fore, back);
    if (key.empty()) continue;
    PutText(col + 2 + Len(text), row + i, "[" + key + "]", kKeyTextFore, back);
  }
  DrawFooter(W, col, row + n);
}

int MenuSelect(int x, int y, int n, const Rows& rows, const std::string& keyLetters) {
  if (n < 1) return kResultRefused;
  Bar bar{0, n, rows};
  bool first = true;  // the first pass acts as End: the bar starts on the last row
  for (;;) {
    // The key is read before the bar is taken off its row, so that the bar
    // shows while the box waits.
    const uint16_t key = first ? kEndKey : ReadKey();
    first = false;
    DrawBarRow(x, y, bar, S.MenuColors.MenuFore, S.MenuColors.MenuBack);
    const uint8_t ch = key & 0xFF, scan = key >> 8;
    const int result = ch != 0 ? ActOnCharacter(bar, ch, keyLetters) : ActOnExtended(bar, scan);
    if (result != kNoResult) return result;
    Wrap(bar);
    DrawBarRow(x, y, bar, kBarFore, S.MenuColors.BarBack);
  }
}

// The run ends with the system's line, and with what keeps the screen away
// when the machine knows it, so that the user can mend it.
void CheckVideoMode() {
  const int mode = GetVideoMode();
  if (mode == 2 || mode == 3 || mode == 7) return;
  const std::string why = M().VideoProblem();
  M().Exit(1, std::string(kVideoModeError) + (why.empty() ? "" : ": " + why) + "\n");
}

int MenuBox(const std::string& title, const Rows& rows, const Rows& keyTexts,
            const std::string& keyLetters, int count, int x, int y, int frame) {
  if (count < kMarkerMode) return Refuse(kRangeError);
  Box box = NewBox(count, x, y);
  // In prompt mode the one row is the field's label.
  const Rows promptRows{S.PromptFields.label};
  const Rows& shown = box.mode == Mode::Prompt ? promptRows : rows;

  box.W = MeasureWidth(title, shown, keyTexts, box);
  Centre(box);
  if (!InRange(box)) return Refuse(kRangeError);
  CheckVideoMode();
  ApplyMenuPosition(box);
  SetCorners(box);
  if (!Fits(box)) return Refuse(kWontFit);

  SaveBox(box);
  if (frame != kFrameNone) DrawFrame(box.x, box.y, box.right, box.bottom);
  int result;
  if (box.mode == Mode::Marker) {
    result = RunMarker(box);
  } else {
    DrawMenuText(title, box.W, shown, keyTexts, box.x + 1, box.y + 1, box.n);
    result = box.mode == Mode::Prompt ? RunPrompt(box) : MenuSelect(box.x, box.y, box.n, shown, keyLetters);
  }
  if (frame != kFrameKeep && S.KeepScreenMode != kKeepScreen) RestoreBox(box);
  return result;
}

}  // namespace qv::screen
