// The mark-line scanner of the index builder on arbitrary bytes, fed in blocks
// of a size the input chooses, against a plain model of the reader: a line is
// the bytes up to a line feed, carriage returns dropped, cut at the reader's
// limit, and the text ends at its first 1Ah.
#include <vector>

#include "files/files.h"
#include "fuzz_support.h"
#include "help/records.h"

using namespace qv;

namespace {

struct Found {
  std::string line;
  int64_t offset;
  bool operator==(const Found&) const = default;
};

std::vector<Found> Model(std::string_view text) {
  std::vector<Found> found;
  for (size_t at = 0; at < text.size();) {
    const size_t stop = std::min(text.find('\n', at), text.size());
    std::string line;
    for (size_t i = at; i < stop; ++i) {
      if (text[i] != '\r' && line.size() < files::kMaxLineLength) line += text[i];
    }
    if (help::detail::IsMarkLine(line)) found.push_back({line, int64_t(at)});
    at = stop + 1;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t block = data[0] % 64 + 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text = text.substr(0, text.find('\x1A'));
  std::vector<Found> found;
  help::detail::MarkLineScanner scanner(0, [&found](std::string_view line, int64_t offset) {
    found.push_back({std::string(line), offset});
  });
  for (size_t at = 0; at < text.size(); at += block) scanner.Feed(text.substr(at, block));
  scanner.Finish();
  if (found != Model(text)) fuzz::Fail("the scanner and the reader disagree on the mark lines");
  return 0;
}
