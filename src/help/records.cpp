// Reading Help Files and their index files.
#include "help/records.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

#include "files/files.h"
#include "help/help.h"

namespace qv::help::detail {

namespace {

constexpr size_t kBars = 2;
constexpr int64_t kLargestOffset = INT64_MAX / 10 - 1;
constexpr char kCtrlZ = 0x1A;
constexpr size_t kHalfBlock = 64 * 1024;
constexpr int64_t kNotYet = -2, kNoLine = -1;

// The mark lines of a file's second half, kept until the first half's have
// been reported.
struct SecondHalf {
  std::atomic<int64_t> start{kNotYet};  // where its first line begins; kNoLine: none does
  std::atomic<bool> unwanted{false};    // the text ended in the first half
  bool failed = false;                  // a read error: the first half's reader goes on instead
  std::string text;                     // the lines, one after another
  struct Line {
    size_t from, size;
    int64_t offset;
  };
  std::vector<Line> lines;
};

void Publish(SecondHalf& half, int64_t start) {
  half.start.store(start, std::memory_order_release);
  half.start.notify_all();
}

// The second half from the first line that begins at or after `middle`:
// after the first "\n" from middle - 1 on.
void ReadSecondHalf(const platform::DosFile& file, int64_t middle, SecondHalf& half) {
  std::vector<char> block(kHalfBlock);
  int64_t at = middle - 1, start = kNoLine;
  while (start == kNoLine) {
    const int64_t n = file.ReadAt(at, block.data(), block.size());
    if (n <= 0) {
      half.failed = n < 0;
      break;
    }
    const char* p = block.data();
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(n)));
    if (std::memchr(p, kCtrlZ, nl ? size_t(nl - p) : size_t(n))) break;  // the text ends first
    if (nl) start = at + (nl - p) + 1;
    at += n;
  }
  Publish(half, start);
  if (start == kNoLine) return;
  MarkLineScanner scanner(start, [&half](std::string_view line, int64_t offset) {
    half.lines.push_back({half.text.size(), line.size(), offset});
    half.text += line;
  });
  for (at = start; !half.unwanted.load(std::memory_order_relaxed);) {
    const int64_t n = file.ReadAt(at, block.data(), block.size());
    if (n < 0) {
      half.failed = true;
      return;
    }
    if (n == 0) break;
    const void* z = std::memchr(block.data(), kCtrlZ, size_t(n));
    scanner.Feed({block.data(), z ? size_t(static_cast<const char*>(z) - block.data()) : size_t(n)});
    if (z) break;
    at += n;
  }
  scanner.Finish();
}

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

void ForEachMarkLineInHalves(platform::DosFile& file, int64_t middle, const MarkLineScanner::Found& found) {
  SecondHalf half;
  platform::Thread reader([&] { ReadSecondHalf(file, middle, half); });
  MarkLineScanner scanner(file.Tell(), found);
  // Every byte before `middle` belongs to a line that begins before it: the
  // first half's. Past it, the first half goes on to where the second begins.
  int64_t limit = middle;
  bool limitKnown = false, reached = false;
  for (std::string_view block = file.BufferedText(); !block.empty(); block = file.BufferedText()) {
    const int64_t at = file.Tell();
    const int64_t end = at + int64_t(block.size());
    if (!limitKnown && end > limit) {
      half.start.wait(kNotYet, std::memory_order_acquire);
      const int64_t start = half.start.load(std::memory_order_acquire);
      limit = start >= 0 ? start : std::numeric_limits<int64_t>::max();
      limitKnown = true;
    }
    if (limitKnown && end >= limit) {
      const size_t n = size_t(limit - at);
      scanner.Feed(block.substr(0, n));
      file.Consume(n);
      reached = true;
      break;
    }
    scanner.Feed(block);
    file.Consume(block.size());
  }
  scanner.Finish();  // at the second half's start no line is cut: nothing
  if (!reached) half.unwanted.store(true, std::memory_order_relaxed);
  reader.Join();
  if (!reached) return;
  if (half.failed) {
    ForEachMarkLine(file, found);
    return;
  }
  for (const SecondHalf::Line& l : half.lines) found({half.text.data() + l.from, l.size}, l.offset);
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
