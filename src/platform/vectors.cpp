#include "platform/vectors.h"

namespace qv::platform {

namespace {

void TakeKey(InterruptFrame& f) { f.keyTaken = true; }
void Nothing(InterruptFrame&) {}

struct MakeRange {
  uint8_t first, last;  // BIOS scan codes
  uint8_t make;         // make code of the first
};
// Function keys with a shift key get BIOS scan codes of their own; the key
// pressed is the same one.
constexpr MakeRange kShiftedKeys[] = {
    {0x54, 0x5D, 59}, {0x5E, 0x67, 59}, {0x68, 0x71, 59},  // Shift-, Ctrl-, Alt-F1..F10
    {0x85, 0x86, 87}, {0x87, 0x88, 87}, {0x89, 0x8A, 87}, {0x8B, 0x8C, 87},  // F11, F12 and shifted
    {0x78, 0x83, 2},                                        // Alt-1..Alt-=
};
struct MakePair {
  uint8_t scan, make;
};
constexpr MakePair kCtrlAltKeys[] = {
    {0x73, 0x4B}, {0x74, 0x4D}, {0x75, 0x4F}, {0x76, 0x51}, {0x77, 0x47}, {0x84, 0x49}, {0x8D, 0x48},
    {0x91, 0x50}, {0x92, 0x52}, {0x93, 0x53}, {0x97, 0x47}, {0x98, 0x48}, {0x99, 0x49}, {0x9B, 0x4B},
    {0x9D, 0x4D}, {0x9F, 0x4F}, {0xA0, 0x50}, {0xA1, 0x51}, {0xA2, 0x52}, {0xA3, 0x53},
};

}  // namespace

VectorTable::VectorTable() {
  for (int n = 0; n < 256; ++n) table_[size_t(n)] = Default(uint8_t(n));
}

InterruptHandler VectorTable::Default(uint8_t n) { return n == interrupt::kKeyboard ? TakeKey : Nothing; }

uint8_t MakeCodeOf(uint16_t key) {
  const uint8_t scan = uint8_t(key >> 8);
  for (const MakeRange& r : kShiftedKeys) {
    if (scan >= r.first && scan <= r.last) return uint8_t(r.make + (scan - r.first));
  }
  for (const MakePair& p : kCtrlAltKeys) {
    if (p.scan == scan) return p.make;
  }
  return scan;
}

}  // namespace qv::platform
