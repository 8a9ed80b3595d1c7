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
// The character Shift gives on the key of `ch` ('a' gives 'A', '1' gives '!');
// `ch` itself when it is already shifted or its key has no shifted form.
uint8_t ShiftedChar(uint8_t ch);
// True for the characters typed with Shift held ('A', '!', '{'...).
bool IsShiftedChar(uint8_t ch);

}  // namespace qv::platform
