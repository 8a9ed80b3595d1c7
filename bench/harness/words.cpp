/*
 * Generates the benchmark text by drawing from fixed word and colour tables with a seeded
 * generator, and parses size arguments.
 */
#include "harness/words.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>

namespace qv::bench {

namespace {

// Words are drawn by index, so adding or reordering entries changes the generated files.
constexpr std::string_view kWords[] = {
    "the",   "menu",  "box",    "shell",  "file",   "key",    "choice", "option", "screen", "line",
    "help",  "code",  "run",    "print",  "cursor", "window", "text",   "row",    "column", "colour",
    "a",     "of",    "to",     "and",    "in",     "is",     "for",    "on",     "with",   "as",
    "word",  "output", "input", "terminal", "program", "process", "buffer", "resident", "host", "frame",
    "quick", "brown", "fox",    "jumps",  "over",   "lazy",   "dog",    "again",  "while",  "after",
};
// A colour change: one of the eight foreground colours, now and then bright or back to normal.
constexpr std::string_view kColours[] = {
    "\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[34m", "\x1b[35m", "\x1b[36m", "\x1b[37m",
    "\x1b[1;33m", "\x1b[0m", "\x1b[1;36m", "\x1b[22;32m", "\x1b[39m",
};

}  // namespace

bool WriteWords(const std::string& path, uint64_t bytes, bool colour, int width, WordsFile& out) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  std::mt19937 rng(colour ? 1301 : 1300);
  std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<size_t> paint(0, std::size(kColours) - 1);
  // For a width of 80 this gives 20 to 79 columns, so no line fills the last column.
  std::uniform_int_distribution<int> length(width / 4, width - 1);
  std::string line;
  uint64_t written = 0;
  uint64_t words = 0;
  while (written < bytes) {
    line.clear();
    const int target = length(rng);
    int shown = 0;
    for (;;) {
      std::string_view w = kWords[word(rng)];
      // The first word that does not fit ends the line and is dropped: with 15 columns shown and a
      // target of 20, "terminal" would need 24. `shown` leaves out the escape sequences, which
      // take no columns.
      if (shown + int(w.size()) + (shown ? 1 : 0) > target) break;
      if (shown) {
        line.push_back(' ');
        ++shown;
      }
      // `words` runs on across lines, so the colour changes at words 0, 3, 6 of the file, not of
      // each line.
      if (colour && words % 3 == 0) line += kColours[paint(rng)];
      line += w;
      shown += int(w.size());
      ++words;
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), f.get());
    written += line.size();
  }
  out.marker = "qvbench: end of the " + std::string(colour ? "colour" : "plain") + " words";
  // The reset puts the marker in normal colours whatever the last word left in force.
  std::string last = (colour ? "\x1b[0m" : "") + out.marker + "\n";
  std::fwrite(last.data(), 1, last.size(), f.get());
  written += last.size();
  if (std::fflush(f.get()) != 0) return false;
  out.bytes = written;
  return true;
}

// "64k" leaves the unit "k" and gives 64 << 10 = 65536; "10MB" has a two-letter unit and gives 0.
uint64_t ParseSize(const std::string& text) {
  if (text.empty()) return 0;
  char* end;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  std::string unit(end);
  if (unit.empty()) return n;
  if (unit.size() != 1) return 0;
  switch (unit[0]) {
    case 'k': case 'K': return n << 10;
    case 'm': case 'M': return n << 20;
    case 'g': case 'G': return n << 30;
  }
  return 0;
}

}  // namespace qv::bench
