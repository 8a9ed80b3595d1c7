// The key decoder on arbitrary terminal input, fed in pieces at arbitrary
// times: it never crashes, and once the input has waited long enough every
// byte comes out again, in order, in exactly one unit.
#include <string>

#include "fuzz_support.h"
#include "platform/terminal/key_decoder.h"

using qv::platform::KeyDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses how the input is cut and how far apart the pieces come.
  const uint8_t plan = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  KeyDecoder decoder("xterm-256color");
  std::string out;
  int64_t now = 0;
  const size_t piece = 1 + (plan & 0x0F);
  for (size_t at = 0; at < input.size(); at += piece) {
    decoder.Feed(std::string_view(input).substr(at, piece), now);
    now += (plan >> 4) * 7;
    while (auto d = decoder.NextDecoded(now)) out += d->bytes;
  }
  now += KeyDecoder::kEscapeDelayMs * 4;
  while (auto d = decoder.NextDecoded(now)) out += d->bytes;
  if (out != input) qv::fuzz::Fail("the decoded units do not give back the bytes fed in");
  return 0;
}
