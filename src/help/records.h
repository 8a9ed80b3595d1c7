// How the help code reads the two files: the records of a Help File and the
// name and offset pairs of its index. Internal to help/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qv::help::detail {

// A line that opens a record: it holds "||" and is longer than four characters.
bool IsMarkLine(std::string_view line);
// The topic name of a mark line: without its first two and last two characters.
std::string TopicName(std::string_view markLine);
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
