/*
 * Changes the case of ASCII letters only, whatever the locale, so CP437 bytes above 7Fh pass
 * through unchanged.
 */
#include "platform/platform.h"

namespace qv::platform {

std::string StrUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string StrLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace qv::platform
