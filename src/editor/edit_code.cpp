// The code editor: a recorded key sequence shown as tokens in a window of its
// own. With special keys off it edits like a line; with them on (toggled by
// Shift-Backspace) every key that is not printable is recorded, the editing
// keys included.

#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/codes.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace qv::editor {

namespace {

using platform::MakeKey;
using screen::S;

// The window: outer frame, the inside the tokens use, and the bottom part
// below its separator line.
constexpr int kLeft = 4, kRight = 78, kTop = 4, kBottom = 18;
constexpr int kInsideLeft = 6, kInsideRight = 77, kInsideTop = 5, kInsideBottom = 16;
constexpr int kSeparatorRow = 15, kHintRow = 16;
constexpr int kPositionCol = 8, kMaximumCol = 72;
constexpr int kWrapCol = 78;  // a token that would pass it starts the next row
constexpr int kWhite = 15, kRed = 4, kBlue = 1, kLightGrey = 7;

constexpr const char* kHintOn = "<Shift-Backspace> => Turn special keys ON ";
constexpr const char* kHintOff = "<Shift-Backspace> => Turn special keys OFF";
// Before the first key the hint has no final blank.
constexpr const char* kEntryHint = "<Shift-Backspace> => Turn special keys ON";

constexpr uint16_t kEnterKey = MakeKey(0x1C, 0x0D);
constexpr uint16_t kEscKey = MakeKey(0x01, 0x1B);
constexpr uint16_t kBackspaceKey = MakeKey(0x0E, 0x08);
constexpr uint16_t kHome = MakeKey(0x47, 0), kLeftKey = MakeKey(0x4B, 0),
                   kRightKey = MakeKey(0x4D, 0), kEnd = MakeKey(0x4F, 0), kIns = MakeKey(0x52, 0),
                   kDel = MakeKey(0x53, 0);

constexpr uint8_t kShiftBits = platform::shift::kLeftShift | platform::shift::kRightShift;
constexpr uint8_t kExtended = 1;   // stands for ASCII 0 inside a code
constexpr uint8_t kBlankKey = 0x20;  // what Ins puts in: character, scan and shift all 20h

struct CodeKey {
  uint8_t ascii;
  uint8_t scan;
  uint8_t shift;
  std::string token;
};

struct Work {
  std::vector<CodeKey> keys;
  int cursor = 0;  // 0..length; length means after the last key
  int maximum = menus::MaxCodeKeys;
  bool special = false;

  int length() const { return int(keys.size()); }
  bool full() const { return length() >= maximum; }
};

int Centred(const std::string& text) { return kLeft + (kRight - kLeft - int(text.size())) / 2; }

void PutOnFrame(int row, const std::string& text) { screen::PutText(Centred(text), row, text, kWhite, kRed); }

void FillInside() {
  screen::FillRect(kInsideLeft, kInsideTop, kInsideRight, kInsideBottom, ' ', kLightGrey, kBlue);
}

// Walks the tokens as they are shown, wrapping before a token that would pass
// the right edge; `draw` writes them. Returns the column and row where the
// token of key `stop` begins (or where one after the last would begin).
std::pair<int, int> LayTokens(const Work& w, int stop, bool draw) {
  int col = kInsideLeft, row = kInsideTop;
  for (int i = 0; i < w.length(); ++i) {
    const std::string& t = w.keys[size_t(i)].token;
    if (col + int(t.size()) > kWrapCol) {
      col = kInsideLeft;
      ++row;
    }
    if (i == stop) return {col, row};
    if (draw) screen::PutText(col, row, t, kWhite, kBlue);
    col += int(t.size());
  }
  return {col, row};
}

void ShowTokens(const Work& w) {
  LayTokens(w, -1, true);
  auto [col, row] = LayTokens(w, w.cursor, false);
  // On a full code the cursor after the last key stands on the last token's
  // last character, inside the window.
  if (w.full() && w.cursor == w.length() && col > kInsideLeft) --col;
  screen::SetCursorPos(col, row);
}

void ShowPosition(const Work& w) {
  screen::PutText(kPositionCol, kSeparatorRow,
                  "[" + std::to_string(w.cursor) + "/" + std::to_string(w.length()) + "]", kWhite, kRed);
  screen::PutText(kMaximumCol, kSeparatorRow, "[" + std::to_string(w.maximum) + "]", kWhite, kRed);
}

void DrawBottomFrame() { screen::DrawFrame(kLeft, kSeparatorRow, kRight, kBottom); }

void Redraw(const Work& w) {
  FillInside();
  DrawBottomFrame();
  PutOnFrame(kBottom, S.FooterText);
  ShowTokens(w);
  ShowPosition(w);
}

// The token of a key recorded now: as keyToken gives it, but without a name
// for scan code 0 (a character typed on the keypad with Alt shows as {}).
std::string RecordedToken(uint8_t scan, uint8_t shift) {
  std::string t = menus::keyToken(kExtended, scan, shift);
  if (scan == 0) t.erase(t.size() - 1 - menus::KeyNameTable[0].size(), menus::KeyNameTable[0].size());
  return t;
}

// Rule R: after the last key a key is appended while there is room (refused
// when full: the bell has rung already); on a key, the key is replaced.
void Store(Work& w, CodeKey key) {
  if (w.cursor == w.length()) {
    if (w.full()) return;
    w.keys.push_back(std::move(key));
  } else {
    w.keys[size_t(w.cursor)] = std::move(key);
  }
  ++w.cursor;
}

// The editing keys, with special keys off; any other key is ignored.
void Edit(Work& w, uint16_t key, uint8_t shift) {
  switch (key) {
    case kHome: w.cursor = 0; break;
    case kLeftKey: if (w.cursor > 0) --w.cursor; break;
    case kRightKey: if (w.cursor < w.length()) ++w.cursor; break;
    case kEnd: w.cursor = w.length(); break;
    case kIns:
      if (w.full()) {
        screen::Beep();
      } else {
        w.keys.insert(w.keys.begin() + w.cursor, CodeKey{kBlankKey, kBlankKey, kBlankKey, " "});
      }
      break;
    case kDel:
      if (w.keys.empty()) break;
      w.keys.erase(w.keys.begin() + (w.cursor < w.length() ? w.cursor : w.length() - 1));
      if (w.cursor > w.length()) w.cursor = w.length();
      break;
    case kBackspaceKey:
      if ((shift & kShiftBits) || w.cursor == 0) break;
      w.keys.erase(w.keys.begin() + (w.cursor - 1));
      --w.cursor;
      break;
    default: break;
  }
}

menus::CodeString ToCode(const Work& w) {
  menus::CodeString code;
  for (const CodeKey& k : w.keys) code.Append(k.ascii, k.scan, k.shift);
  return code;
}

}  // namespace

void EditCode(const std::string& title, int maximum, menus::CodeString& code) {
  Work w;
  w.maximum = maximum < 0 ? 0 : maximum > menus::MaxCodeKeys ? menus::MaxCodeKeys : maximum;
  for (int i = 0; i < code.length() && i < w.maximum; ++i) {
    const uint8_t a = uint8_t(code.ascii[size_t(i)]);
    w.keys.push_back({a, code.scan[size_t(i)], code.shift[size_t(i)],
                      menus::keyToken(a, code.scan[size_t(i)], code.shift[size_t(i)])});
  }
  w.cursor = w.length();

  screen::SaveAndClearRect(kLeft, kRight + 1, kTop, kBottom + 1, S.ScreenSaveArea, 1);
  screen::DrawFrame(kLeft, kTop, kRight, kBottom);
  PutOnFrame(kTop, title);
  FillInside();
  DrawBottomFrame();
  PutOnFrame(kBottom, S.FooterText);
  PutOnFrame(kHintRow, kEntryHint);
  screen::NormalCursor();
  ShowTokens(w);
  ShowPosition(w);

  for (bool done = false; !done;) {
    PutOnFrame(kHintRow, w.special ? kHintOff : kHintOn);
    const uint16_t key = screen::ReadKey();
    const uint8_t shift = platform::M().ShiftState();
    const uint8_t c = key & 0xFF, scan = key >> 8;
    const bool shiftBackspace = key == kBackspaceKey && (shift & kShiftBits);

    if (w.full() && w.cursor == w.length()) screen::Beep();
    if (!w.special && key == kEnterKey) done = true;
    if (w.special && !shiftBackspace && !menus::isPlainKey(c)) {
      Store(w, {c == 0 ? kExtended : c, scan, shift, RecordedToken(scan, shift)});
    }
    if (menus::isPlainKey(c)) Store(w, {c, scan, shift, std::string(1, char(c))});
    if (!w.special) {
      if (key == kEscKey) done = true;
      Edit(w, key, shift);
    }
    Redraw(w);
    if (shiftBackspace) w.special = !w.special;
  }

  code = ToCode(w);
  screen::RestoreRect(kLeft, kRight + 1, kTop, kBottom + 1, S.ScreenSaveArea);
}

}  // namespace qv::editor
