// The text form of a code on arbitrary text: what it reads holds within the
// code's capacity, and its written form is a fixed point: read and written
// again it is the same text (what a save writes, the next save writes again).
#include <string_view>

#include "fuzz_support.h"
#include "model/codes.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const menus::CodeString code = menus::codeFromText(text);
  if (code.length() > menus::MaxCodeKeys) fuzz::Fail("a code longer than its capacity");
  if (code.ascii.find('\0') != std::string::npos) fuzz::Fail("a code holds a zero character");
  const std::string written = menus::codeToText(code);
  if (menus::codeToText(menus::codeFromText(written)) != written)
    fuzz::Fail("a code's text form changes when read and written again");
  for (int i = 0; i < code.length(); ++i)
    (void)menus::keyToken(uint8_t(code.ascii[size_t(i)]), code.scan[size_t(i)], code.shift[size_t(i)]);
  return 0;
}
