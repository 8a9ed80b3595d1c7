// PC keyboard scan codes (US layout), shared by the key decoder and the test
// machine. Internal to platform/.
#pragma once

#include <cstdint>

namespace qv::platform {

// The scan code the PC BIOS gives with a printable ASCII character (shifted or
// not), 0 for characters without a key.
uint8_t ScanCodeForChar(uint8_t ch);
// The scan code of a letter key, for Ctrl- and Alt- combinations ('a'..'z', either case).
uint8_t ScanCodeForLetter(uint8_t letter);

}  // namespace qv::platform
