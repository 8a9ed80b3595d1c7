#include "model/hotkey.h"

namespace qv::menus {

namespace {

// F1..F10 report 59..68, F11 and F12 report 87 and 88.
constexpr int kFirstScan = 58;
constexpr int kHighKeysGap = 18;
constexpr int kFirstHighScan = 87;

// Masks that are none of the table's count as RShift.
int ShiftFromMask(uint16_t mask) {
  for (int i = 0; i < int(kHotKeyShifts.size()); ++i) {
    if (kHotKeyShifts[i].mask == mask) return i;
  }
  return kHotKeyRShift;
}

// The function key a scan code is, 0 for any other key (scan codes between
// F10's and F11's are no function key).
int KeyNumberOfScan(uint16_t scan) {
  if (scan > kFirstScan && scan <= kFirstScan + 10) return scan - kFirstScan;
  if (scan >= kFirstHighScan && scan <= kFirstHighScan + 1) return scan - kFirstScan - kHighKeysGap;
  return 0;
}

}  // namespace

void ApplyHotKey(Configure& c, int shift, const std::string& typed, int number) {
  c.HotKeyScan = uint16_t(number + kFirstScan + (number > 10 ? kHighKeysGap : 0));
  c.HotKeyShift = kHotKeyShifts[shift].mask;
  std::string name;
  if (shift != kHotKeyNoShift) name = std::string(kHotKeyShifts[shift].row + kHotKeyShiftNameStart) + "-";
  name += "F" + typed;
  c.HotKeyName = name.substr(0, kHotKeyNameCap);
  c.ShownText[c.FixedRow(3)].clear();
  c.ShownText[c.FixedRow(2)] = c.HotKeyName;
}

void HotKeyFromStoredValues(Configure& c) {
  const int number = KeyNumberOfScan(c.HotKeyScan);
  if (number < 1 || number > kMaxHotKeyNumber) {
    c.HotKeyName.clear();
    c.ShownText[c.FixedRow(3)].clear();
    c.ShownText[c.FixedRow(2)].clear();
    return;
  }
  ApplyHotKey(c, ShiftFromMask(c.HotKeyShift), std::to_string(number), number);
}

}  // namespace qv::menus
