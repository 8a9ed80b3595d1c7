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
constexpr size_t kPartBlock = 64 * 1024;
constexpr int64_t kNotYet = -2, kNoLine = -1;

// One part of a large file, read on a thread of its own at its offsets: from
// the first line that begins at or after its middle (after the first "\n"
// from middle - 1 on) to where the next part begins. Its mark lines are kept
// until the parts before it have been reported.
struct Part {
  int64_t middle = 0;
  std::atomic<int64_t> start{kNotYet};  // where its first line begins; kNoLine: none does
  std::atomic<bool> unwanted{false};    // the text ended before it
  bool failed = false;                  // a read error: the reading goes on from its start instead
  bool reached = false;                 // it was read to the next part's start, so the text goes on
  std::string text;                     // the lines, one after another
  struct Line {
    size_t from, size;
    int64_t offset;
  };
  std::vector<Line> lines;
};

void Publish(Part& part, int64_t start) {
  part.start.store(start, std::memory_order_release);
  part.start.notify_all();
}

// Where the part being read ends: the next part's start, learnt once the
// reading passes the next part's middle (every byte before it belongs to a
// line that begins before it).
class PartEnd {
 public:
  explicit PartEnd(Part* next) : next_(next) {}
  // How much of the block of `n` bytes at `at` is the part's; less than n
  // (or all of a block that ends right there) once its end is reached.
  size_t Take(int64_t at, size_t n) {
    const int64_t end = at + int64_t(n);
    if (next_ && !known_ && end > next_->middle) {
      next_->start.wait(kNotYet, std::memory_order_acquire);
      const int64_t start = next_->start.load(std::memory_order_acquire);
      if (start >= 0) limit_ = start;
      known_ = true;
    }
    if (end < limit_) return n;
    reached_ = true;
    return size_t(limit_ - at);
  }
  bool Reached() const { return reached_; }

 private:
  Part* next_;
  bool known_ = false, reached_ = false;
  int64_t limit_ = std::numeric_limits<int64_t>::max();
};

// The text ended in the part before `from`: no part from it on is reported,
// so none goes on reading.
void Unwant(std::vector<Part>& parts, size_t from) {
  for (size_t k = from; k < parts.size(); ++k) parts[k].unwanted.store(true, std::memory_order_relaxed);
}

void ReadPart(const platform::DosFile& file, std::vector<Part>& parts, size_t k) {
  Part& part = parts[k];
  std::vector<char> block(kPartBlock);
  int64_t at = part.middle - 1, start = kNoLine;
  while (start == kNoLine && !part.unwanted.load(std::memory_order_relaxed)) {
    const int64_t n = file.ReadAt(at, block.data(), block.size());
    if (n <= 0) {
      part.failed = n < 0;
      break;
    }
    const char* p = block.data();
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(n)));
    if (std::memchr(p, kCtrlZ, nl ? size_t(nl - p) : size_t(n))) break;  // the text ends first
    if (nl) start = at + (nl - p) + 1;
    at += n;
  }
  Publish(part, start);
  if (start == kNoLine) return;
  MarkLineScanner scanner(start, [&part](std::string_view line, int64_t offset) {
    part.lines.push_back({part.text.size(), line.size(), offset});
    part.text += line;
  });
  PartEnd end(k + 1 < parts.size() ? &parts[k + 1] : nullptr);
  for (at = start; !part.unwanted.load(std::memory_order_relaxed);) {
    const int64_t n = file.ReadAt(at, block.data(), block.size());
    if (n < 0) {
      part.failed = true;
      return;
    }
    if (n == 0) break;
    const void* z = std::memchr(block.data(), kCtrlZ, size_t(n));
    const size_t text = z ? size_t(static_cast<const char*>(z) - block.data()) : size_t(n);
    const size_t mine = end.Take(at, text);
    scanner.Feed({block.data(), mine});
    if (end.Reached() || z) break;
    at += n;
  }
  scanner.Finish();  // at the next part's start no line is cut: nothing
  part.reached = end.Reached();
  if (!part.reached) Unwant(parts, k + 1);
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

void ForEachMarkLineInParts(platform::DosFile& file, const std::vector<int64_t>& middles,
                            const MarkLineScanner::Found& found) {
  std::vector<Part> parts(middles.size());
  for (size_t k = 0; k < parts.size(); ++k) parts[k].middle = middles[k];
  std::vector<platform::Thread> readers;
  readers.reserve(parts.size());
  // Last first: a part waits only for the start of the one after it, so a
  // thread that cannot be had leaves none of those begun waiting for ever.
  for (size_t k = parts.size(); k-- > 0;) readers.emplace_back([&file, &parts, k] { ReadPart(file, parts, k); });
  // The first part is this thread's, through the file's own buffer, and its
  // lines are reported as they are found.
  MarkLineScanner scanner(file.Tell(), found);
  PartEnd end(parts.empty() ? nullptr : &parts[0]);
  for (std::string_view block = file.BufferedText(); !block.empty(); block = file.BufferedText()) {
    const size_t mine = end.Take(file.Tell(), block.size());
    scanner.Feed(block.substr(0, mine));
    file.Consume(mine);
    if (end.Reached()) break;
  }
  scanner.Finish();
  bool goesOn = end.Reached();
  if (!goesOn) Unwant(parts, 0);
  readers.clear();  // joined
  for (Part& part : parts) {
    if (!goesOn) return;
    if (part.failed) {
      // Read on from its start, as one reader would.
      if (file.Seek(part.start.load(std::memory_order_relaxed))) ForEachMarkLine(file, found);
      return;
    }
    for (const Part::Line& l : part.lines) found({part.text.data() + l.from, l.size}, l.offset);
    goesOn = part.reached;
  }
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
