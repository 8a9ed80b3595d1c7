/*
 * Builds the picture from RowText, starting with a newline so the frame lines up in failure
 * messages.
 */
#include "support/screen_dump.h"

namespace qv::testing {

std::string ScreenPicture(const platform::TestMachine& m) {
  std::string out = "\n+" + std::string(80, '-') + "+\n";
  for (int r = 0; r < platform::kRows; ++r) out += "|" + m.RowText(r) + "|\n";
  out += "+" + std::string(80, '-') + "+\n";
  return out;
}

}  // namespace qv::testing
