// Pieces of the Choice run that are pure data handling.
#pragma once

#include <string>
#include <string_view>

#include "model/configure.h"

namespace qv::menus {

// What follows the command processor's name when it cannot be started.
inline constexpr const char* kCannotStart = " Cannot start. Check SHELL.";

// A Choice's code: the ascii of Code-1, then Code-2, then the ascii of Code-3.
std::string JoinedCode(const ChoiceRecord& choice);

// The bytes a code sends to the printer: "~~" is one "~", "~" and three
// characters is the byte of their decimal value (low 8 bits), and the character
// after such an escape is dropped unless it and the next one are "~~" (then
// they give one "~"). Stored Configures were written against that quirk, so it
// stays. The result ends before the first zero byte: a printed text stops there.
std::string PrinterBytes(std::string_view code);

}  // namespace qv::menus
