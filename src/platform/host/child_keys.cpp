#include "platform/host/child_keys.h"

#include <vterm_keycodes.h>

#include "platform/cells/cp437.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

namespace qv::platform {

namespace {

struct FunctionRange {
  uint8_t firstScan;
  int count;
  int firstKey;  // F-number of the first scan code
  int mods;
};
// F1..F10 and F11/F12 each with no shift, Shift, Ctrl and Alt.
constexpr FunctionRange kFunctionKeys[] = {
    {0x3B, 10, 1, 0},  {0x54, 10, 1, VTERM_MOD_SHIFT}, {0x5E, 10, 1, VTERM_MOD_CTRL},
    {0x68, 10, 1, VTERM_MOD_ALT}, {0x85, 2, 11, 0}, {0x87, 2, 11, VTERM_MOD_SHIFT},
    {0x89, 2, 11, VTERM_MOD_CTRL}, {0x8B, 2, 11, VTERM_MOD_ALT},
};

struct EditingKey {
  uint8_t scan;
  VTermKey key;
  int mods;
};
constexpr EditingKey kEditingKeys[] = {
    {0x47, VTERM_KEY_HOME, 0},     {0x48, VTERM_KEY_UP, 0},
    {0x49, VTERM_KEY_PAGEUP, 0},   {0x4B, VTERM_KEY_LEFT, 0},
    {0x4D, VTERM_KEY_RIGHT, 0},    {0x4F, VTERM_KEY_END, 0},
    {0x50, VTERM_KEY_DOWN, 0},     {0x51, VTERM_KEY_PAGEDOWN, 0},
    {0x52, VTERM_KEY_INS, 0},      {0x53, VTERM_KEY_DEL, 0},
    {0x0F, VTERM_KEY_TAB, VTERM_MOD_SHIFT},
    {0x77, VTERM_KEY_HOME, VTERM_MOD_CTRL},     {0x8D, VTERM_KEY_UP, VTERM_MOD_CTRL},
    {0x84, VTERM_KEY_PAGEUP, VTERM_MOD_CTRL},   {0x73, VTERM_KEY_LEFT, VTERM_MOD_CTRL},
    {0x74, VTERM_KEY_RIGHT, VTERM_MOD_CTRL},    {0x75, VTERM_KEY_END, VTERM_MOD_CTRL},
    {0x91, VTERM_KEY_DOWN, VTERM_MOD_CTRL},     {0x76, VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL},
    {0x92, VTERM_KEY_INS, VTERM_MOD_CTRL},      {0x93, VTERM_KEY_DEL, VTERM_MOD_CTRL},
    {0x97, VTERM_KEY_HOME, VTERM_MOD_ALT},      {0x98, VTERM_KEY_UP, VTERM_MOD_ALT},
    {0x99, VTERM_KEY_PAGEUP, VTERM_MOD_ALT},    {0x9B, VTERM_KEY_LEFT, VTERM_MOD_ALT},
    {0x9D, VTERM_KEY_RIGHT, VTERM_MOD_ALT},     {0x9F, VTERM_KEY_END, VTERM_MOD_ALT},
    {0xA0, VTERM_KEY_DOWN, VTERM_MOD_ALT},      {0xA1, VTERM_KEY_PAGEDOWN, VTERM_MOD_ALT},
    {0xA2, VTERM_KEY_INS, VTERM_MOD_ALT},       {0xA3, VTERM_KEY_DEL, VTERM_MOD_ALT},
    {0x01, VTERM_KEY_ESCAPE, VTERM_MOD_ALT},    {0x0E, VTERM_KEY_BACKSPACE, VTERM_MOD_ALT},
    {0x1C, VTERM_KEY_ENTER, VTERM_MOD_ALT},
};

// Alt with 1..9, 0, -, = (scan codes 78h..83h).
constexpr char kAltDigitRow[] = "1234567890-=";

int ShiftMods(uint8_t shiftByte) {
  int mods = 0;
  if (shiftByte & (shift::kLeftShift | shift::kRightShift)) mods |= VTERM_MOD_SHIFT;
  if (shiftByte & shift::kCtrl) mods |= VTERM_MOD_CTRL;
  if (shiftByte & shift::kAlt) mods |= VTERM_MOD_ALT;
  return mods;
}

ChildKey Special(int key, int mods) { return ChildKey{ChildKey::Special, uint32_t(key), mods}; }
ChildKey Char(uint32_t c, int mods = 0) { return ChildKey{ChildKey::Char, c, mods}; }

// Keys with character 0 (or E0h): function, cursor and Alt keys.
ChildKey Extended(uint8_t scan, uint8_t shiftByte) {
  for (const FunctionRange& r : kFunctionKeys) {
    if (scan >= r.firstScan && scan < r.firstScan + r.count) {
      int mods = r.mods ? r.mods : ShiftMods(shiftByte);
      return Special(VTERM_KEY_FUNCTION(r.firstKey + scan - r.firstScan), mods);
    }
  }
  for (const EditingKey& e : kEditingKeys) {
    if (e.scan == scan) return Special(e.key, e.mods ? e.mods : ShiftMods(shiftByte));
  }
  if (scan >= 0x78 && scan < 0x78 + sizeof kAltDigitRow - 1) return Char(uint8_t(kAltDigitRow[scan - 0x78]), VTERM_MOD_ALT);
  for (char l = 'a'; l <= 'z'; ++l) {
    if (ScanCodeForLetter(uint8_t(l)) == scan) return Char(uint8_t(l), VTERM_MOD_ALT);
  }
  return ChildKey{};
}

}  // namespace

ChildKey ChildKeyFor(uint16_t key, uint8_t shiftByte) {
  const uint8_t scan = uint8_t(key >> 8), ch = uint8_t(key & 0xFF);
  if (ch == 0 || (ch == 0xE0 && scan != 0)) return Extended(scan, shiftByte);
  switch (ch) {
    case 0x0D: return Special(VTERM_KEY_ENTER, 0);
    case 0x09: return Special(VTERM_KEY_TAB, 0);
    case 0x1B: return Special(VTERM_KEY_ESCAPE, 0);
    case 0x7F: return Special(VTERM_KEY_BACKSPACE, VTERM_MOD_CTRL);
    case 0x08:
      // 08h is Backspace unless it came from the H key (Ctrl-H).
      if (scan != ScanCodeForLetter('h')) return Special(VTERM_KEY_BACKSPACE, 0);
      break;
  }
  // Other control characters (Ctrl-letters among them) go as the byte itself:
  // encoding them as Ctrl with a letter turns Ctrl-J into a sequence (CSI u)
  // that neither a shell nor most programs read.
  if (ch < 0x20) return Char(ch);
  return Char(ch < 0x80 ? ch : Cp437ToUnicode(ch));
}

}  // namespace qv::platform
