// Reading Help Files and their index files.
#include "help/records.h"

#include <cstring>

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

std::string_view TopicName(std::string_view markLine) {
  if (markLine.size() <= 2 * kBars) return {};
  return markLine.substr(kBars, markLine.size() - 2 * kBars);
}

void MarkLineScanner::Look(std::string_view line, int64_t offset) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > files::kMaxLineLength || line.find('\r') != std::string_view::npos) {
    spill_.clear();
    files::AppendLinePart(spill_, line);
    line = spill_;
  }
  if (IsMarkLine(line)) found_(line, offset);
}

void MarkLineScanner::Keep(std::string_view block, size_t from) {
  cut_ = true;
  cutStart_ = offset_ + int64_t(from);
  cutText_.clear();
  files::AppendLinePart(cutText_, block.substr(from));
}

void MarkLineScanner::Feed(std::string_view block) {
  const char* const p = block.data();
  const size_t n = block.size();
  size_t pos = 0;  // where a line starts
  if (cut_) {
    const void* nl = std::memchr(p, '\n', n);
    const size_t end = nl ? size_t(static_cast<const char*>(nl) - p) : n;
    files::AppendLinePart(cutText_, block.substr(0, end));
    if (nl) {
      cut_ = false;
      if (IsMarkLine(cutText_)) found_(cutText_, cutStart_);
    }
    pos = nl ? end + 1 : n;
  }
  while (pos < n) {
    const char* bar = static_cast<const char*>(std::memchr(p + pos, '|', n - pos));
    if (!bar) {
      // No mark line here; the last line may still get its bar in the next block.
      const void* nl = memrchr(p + pos, '\n', n - pos);
      const size_t last = nl ? size_t(static_cast<const char*>(nl) - p) + 1 : pos;
      if (last < n) Keep(block, last);
      break;
    }
    const size_t at = size_t(bar - p);
    size_t start = at;
    // Most bars open their line; otherwise the line start is searched back.
    if (at > pos && p[at - 1] != '\n') {
      const void* before = memrchr(p + pos, '\n', at - pos);
      start = before ? size_t(static_cast<const char*>(before) - p) + 1 : pos;
    }
    const void* after = std::memchr(bar, '\n', n - at);
    if (!after) {
      Keep(block, start);
      break;
    }
    const size_t end = size_t(static_cast<const char*>(after) - p);
    // Four bytes or fewer ("||" alone, the usual end mark) are never a mark line.
    if (end - start > 2 * kBars) Look(block.substr(start, end - start), offset_ + int64_t(start));
    pos = end + 1;
  }
  offset_ += int64_t(n);
}

void MarkLineScanner::Finish() {
  if (cut_ && IsMarkLine(cutText_)) found_(cutText_, cutStart_);
  cut_ = false;
}

void ForEachMarkLine(platform::DosFile& file, const MarkLineScanner::Found& found) {
  MarkLineScanner scanner(file.Tell(), found);
  for (std::string_view block = file.BufferedText(); !block.empty(); block = file.BufferedText()) {
    scanner.Feed(block);
    file.Consume(block.size());
  }
  scanner.Finish();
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
