// How the help code reads the two files: the records of a Help File and the
// name and offset pairs of its index. Internal to help/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace qv::help::detail {

// A line that opens a record: it holds "||" and is longer than four characters.
bool IsMarkLine(std::string_view line);
// The topic name of a mark line: without its first two and last two characters.
std::string_view TopicName(std::string_view markLine);

// Finds the mark lines of a text handed over a block at a time, blocks of any
// size, each following the one before. A mark line holds a '|', so the lines
// without one are passed over at the speed of memchr instead of one at a time;
// a line cut by a block's end is kept until its end comes. Each mark line is
// reported as ReadLine gives it (carriage returns dropped, cut at the reader's
// limit) with the offset of its first byte, in file order.
class MarkLineScanner {
 public:
  // `line` is valid only during the call.
  using Found = std::function<void(std::string_view line, int64_t offset)>;
  // `start`: the offset of the first byte of the first block.
  MarkLineScanner(int64_t start, Found found) : found_(std::move(found)), offset_(start) {}
  // The next bytes of the text; they hold no 1Ah (the reader's end of file).
  void Feed(std::string_view block);
  // The text has ended: a last line without a line end is looked at too.
  void Finish();

 private:
  // A line whole in one block, without its "\n".
  void Look(std::string_view line, int64_t offset);
  // The block's last line, from `from` on, goes on in the next block.
  void Keep(std::string_view block, size_t from);
  Found found_;
  int64_t offset_;  // of the next block's first byte
  bool cut_ = false;  // a line goes on past the last block
  int64_t cutStart_ = 0;
  std::string cutText_;  // its characters so far, as the reader keeps them
  std::string spill_;
};

// Every mark line of `file` from where it stands to its end (or its first 1Ah).
void ForEachMarkLine(platform::DosFile& file, const MarkLineScanner::Found& found);
// The same for a large file, read in parts at once: each of `middles`
// (ascending) begins a part at the first line that begins at or after it,
// read on a thread of its own at its offsets beside the file's own reading of
// the first part. `found` is called on this thread only, in file order; where
// the file then stands is unspecified.
void ForEachMarkLineInParts(platform::DosFile& file, const std::vector<int64_t>& middles,
                            const MarkLineScanner::Found& found);

// The index file of dir + helpName, named as ReIndexHelp names it (IndexNameFor).
std::string IndexPathFor(const std::string& dir, const std::string& helpName);

// One pair of the index: a topic name and the offset of its mark line.
struct IndexPair {
  std::string name;
  int64_t offset = 0;
};
// The next pair of the index, the end pair included (`end` tells it); nothing
// when the file has ended.
struct IndexEntry {
  IndexPair pair;
  bool end = false;
};
std::optional<IndexEntry> ReadIndexPair(platform::DosFile& index);

}  // namespace qv::help::detail
