// The printer translation on arbitrary codes: never longer than its input,
// and no zero byte (a printed text stops before it).
#include <string_view>

#include "fuzz_support.h"
#include "menus/actions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  const std::string out = qv::menus::PrinterBytes(code);
  if (out.size() > code.size()) qv::fuzz::Fail("more bytes printed than the code holds");
  if (out.find('\0') != std::string::npos) qv::fuzz::Fail("a zero byte reached the printer");
  return 0;
}
