// BIOS key values as libvterm's keyboard functions take them, so a key stored
// in the keyboard buffer reaches the program underneath encoded for its
// current terminal modes. Internal to platform/.
#pragma once

#include <cstdint>

namespace qv::platform {

struct ChildKey {
  enum Kind { None, Char, Special };
  Kind kind = None;
  uint32_t code = 0;  // a Unicode character, or a VTermKey
  int mods = 0;       // VTermModifier bits
  bool operator==(const ChildKey&) const = default;
};

// `shiftByte` adds its Shift, Ctrl and Alt to a cursor, editing or function
// key given without them; a key with no terminal form gives None.
ChildKey ChildKeyFor(uint16_t key, uint8_t shiftByte);

}  // namespace qv::platform
