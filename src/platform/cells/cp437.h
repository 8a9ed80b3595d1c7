// Code page 437: the system's text is CP437 bytes; only the terminal speaks
// UTF-8. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// The glyph of a CP437 byte as the PC screen shows it (1 a hollow smiley, 2 a
// solid one, B3h a vertical line...). 0 and 255 show as a plain space.
char32_t Cp437ToUnicode(uint8_t ch);
// The CP437 byte for a typed character; -1 when code page 437 has none.
int UnicodeToCp437(char32_t u);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t u);
// The length of `bytes` without a UTF-8 character cut off at its end: what
// can be handed on while the rest of that character has not come yet.
size_t Utf8CompleteLength(std::string_view bytes);

}  // namespace qv::platform
