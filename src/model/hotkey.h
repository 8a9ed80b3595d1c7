// The Hot Key as the Configure holds it: a function key's scan code and a
// shift mask, and the name shown for them. Built here from the stored values
// (the loader) or from an answer (the Hot Key screen, the command line).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/configure.h"

namespace qv::menus {

struct HotKeyShift {
  const char* row;  // "<1> RShift": the name starts after the four-character key
  uint16_t mask;    // Num Lock bit plus the key's own bit of the shift byte
};

// The shift keys a Hot Key is held with, as the Hot Key screen lists them.
inline constexpr std::array<HotKeyShift, 5> kHotKeyShifts{{
    {"<1> RShift", 33},
    {"<2> LShift", 34},
    {"<3> Ctrl", 36},
    {"<4> Alt", 40},
    {"<5> None", 0},
}};
inline constexpr int kHotKeyRShift = 0;
inline constexpr int kHotKeyNoShift = 4;
inline constexpr size_t kHotKeyShiftNameStart = 4;
// F1..F12.
inline constexpr int kMaxHotKeyNumber = 12;

// Function key `number` (1..12) held with kHotKeyShifts[shift] becomes the
// Hot Key; `typed` is the number as it was given, which the shown name
// repeats. The name lives in the shown text of fixed row 2; fixed row 3's is
// emptied.
void ApplyHotKey(Configure& c, int shift, const std::string& typed, int number);

// The Hot Key again from HotKeyScan and HotKeyShift, the values a Configure
// file holds: a mask that is none of kHotKeyShifts counts as RShift. Values
// that name no function key (a file may hold any scan code) leave the Hot Key
// without a name, so the name of the Hot Key before does not stand for it.
void HotKeyFromStoredValues(Configure& c);

}  // namespace qv::menus
