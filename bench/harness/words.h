// The output the throughput benchmarks send through each host: lines of words,
// plain or with a colour change every three words, ending in a marker line so
// the harness knows the last of it is on the screen. Deterministic: the same
// size and kind give the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace qv::bench {

struct WordsFile {
  uint64_t bytes = 0;       // the file's size
  std::string marker;       // the text of its last line
};

// Writes about `bytes` bytes (never fewer, at most one line more) of word lines
// no wider than `width` columns to `path`. False if the file cannot be written.
bool WriteWords(const std::string& path, uint64_t bytes, bool colour, int width, WordsFile& out);

// "100M", "5m", "64k", "1000": a size in bytes (K, M, G are powers of 1024);
// 0 for something else.
uint64_t ParseSize(const std::string& text);

}  // namespace qv::bench
