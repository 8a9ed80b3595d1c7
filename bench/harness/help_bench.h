// The help benchmark: a large Help File made on the spot, re-indexed by the
// system's own ReIndexHelp on the test machine, against one buffered read of
// the same file (medians of a few turns of each); then a lookup of its last
// topic through the viewer.
#pragma once

#include <cstdint>
#include <string>

namespace qv::bench {

struct HelpFigures {
  double readMs = 0, reindexMs = 0, lookupMs = 0;
  // The index's bytes written again as ReIndexHelp writes them (temporary
  // file, fsync, rename): the part of it that waits on the disk. 0: not measured.
  double indexWriteMs = 0;
  bool indexOk = false;
  std::string indexProblem;
  bool lookupShown = false;   // the viewer showed the last record
  std::string lookupProblem;
};

// Writes `records` records (about `bytes` bytes in all) to dir/big.qvh and measures.
HelpFigures MeasureHelp(const std::string& dir, uint64_t bytes, int records);

// The topic name of record i (0-based) in that file.
std::string HelpTopicName(int i);

}  // namespace qv::bench
