// Reading Help Files and their index files.
#include "help/records.h"

#include "files/files.h"
#include "help/help.h"

namespace qv::help::detail {

namespace {

constexpr size_t kBars = 2;
constexpr int64_t kLargestOffset = INT64_MAX / 10 - 1;

// The decimal offset of an index line; nothing for a line that holds none
// (the end pair's blank).
std::optional<int64_t> Offset(std::string_view line) {
  if (line.empty() || line[0] < '0' || line[0] > '9') return std::nullopt;
  int64_t value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') break;
    if (value > kLargestOffset) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool IsMarkLine(std::string_view line) {
  return line.size() > 2 * kBars && line.find("||") != std::string_view::npos;
}

std::string TopicName(std::string_view markLine) {
  if (markLine.size() <= 2 * kBars) return {};
  return std::string(markLine.substr(kBars, markLine.size() - 2 * kBars));
}

std::string IndexPathFor(const std::string& dir, const std::string& helpName) {
  return dir + IndexNameFor(helpName);
}

std::optional<IndexEntry> ReadIndexPair(platform::DosFile& index) {
  if (index.Eof()) return std::nullopt;
  IndexEntry e;
  std::string spill;
  e.pair.name = files::ReadLineView(index, spill);
  const std::optional<int64_t> offset = Offset(files::ReadLineView(index, spill));
  e.end = !offset;
  e.pair.offset = offset.value_or(0);
  return e;
}

}  // namespace qv::help::detail
