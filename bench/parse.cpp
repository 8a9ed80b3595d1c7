// parse: the screen underneath's own speed, with no terminal and no relay:
// word lines fed to the model in the batches the host reads, MB/s per size
// and kind. Where a host's throughput is bounded by its model, this is the bound.
//
//   parse [--size 50M] [--runs 3] [--only 80x25-colour,...]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/words.h"
#include "platform/host/vterm_screen.h"

namespace {

// The bytes of the word lines as the terminal's line discipline hands them
// on: each LF as CR LF.
bool WordBytes(uint64_t size, bool colour, std::string& data, qv::bench::WordsFile& wf) {
  const std::string path = "/tmp/qvparse-words-" + std::to_string(getpid());
  if (!qv::bench::WriteWords(path, size, colour, 79, wf)) return false;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::remove(path.c_str());
  const std::string text = ss.str();
  data.clear();
  data.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') data += '\r';
    data += c;
  }
  return true;
}

// Write is the only call a profiler needs to see (callgrind's --toggle-collect).
[[gnu::noinline]] void FeedAll(qv::platform::VtermScreen& s, std::string_view data) {
  for (size_t at = 0; at < data.size(); at += 64 * 1024) s.Write(data.substr(at, 64 * 1024));
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 50ull << 20;
  int runs = 3;
  std::set<std::string> only;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--size") size = qv::bench::ParseSize(argv[i + 1]);
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--only") {
      std::stringstream list(argv[i + 1]);
      for (std::string item; std::getline(list, item, ',');) only.insert(item);
    }
  }
  const std::pair<int, int> sizes[] = {{80, 25}, {120, 40}, {200, 60}};
  std::string head = "| model |", rule = "| --- |", row = "| screen underneath (MB/s) |";
  std::string data[2];
  qv::bench::WordsFile words[2];
  for (int colour = 0; colour < 2; ++colour) {
    if (!WordBytes(size, colour != 0, data[colour], words[colour])) return 1;
  }
  for (auto [cols, rows] : sizes) {
    for (int colour = 0; colour < 2; ++colour) {
      const std::string name = std::to_string(cols) + "x" + std::to_string(rows) + (colour ? "-colour" : "-plain");
      if (!only.empty() && !only.count(name)) continue;
      head += " " + name + " |";
      rule += " --- |";
      std::vector<double> rates;
      for (int r = 0; r < runs; ++r) {
        qv::platform::VtermScreen s(cols, rows);
        s.AnswerQueries(false);
        const auto t0 = std::chrono::steady_clock::now();
        FeedAll(s, data[colour]);
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rates.push_back(double(data[colour].size()) / sec / 1e6);
        bool found = false;
        for (int line = 0; line < rows; ++line) found = found || s.RowText(line).find(words[colour].marker) != std::string::npos;
        if (!found) {
          std::fprintf(stderr, "parse: the marker is not on the screen at %s\n", name.c_str());
          return 1;
        }
      }
      std::sort(rates.begin(), rates.end());
      char figure[32];
      std::snprintf(figure, sizeof figure, " %.1f |", rates[rates.size() / 2]);
      row += figure;
    }
  }
  std::printf("%s\n%s\n%s\n", head.c_str(), rule.c_str(), row.c_str());
}
