// parse: the screen underneath's own speed, with no terminal and no relay:
// word lines fed to the model in the batches the host reads, MB/s per size
// and kind. Where a host's throughput is bounded by its model, this is the bound.
//
//   parse [--size 50M] [--runs 3]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "harness/words.h"
#include "platform/host/vterm_screen.h"

int main(int argc, char** argv) {
  uint64_t size = 50ull << 20;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--size") size = qv::bench::ParseSize(argv[i + 1]);
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  std::printf("| model | 80x25 plain | 80x25 colour | 120x40 plain | 120x40 colour |\n| --- | --- | --- | --- | --- |\n| screen underneath (MB/s) |");
  for (int size2 = 0; size2 < 2; ++size2) {
    for (int colour = 0; colour < 2; ++colour) {
      const int cols = size2 ? 120 : 80, rows = size2 ? 40 : 25;
      std::string path = "/tmp/qvparse-words";
      qv::bench::WordsFile wf;
      if (!qv::bench::WriteWords(path, size, colour != 0, 79, wf)) return 1;
      std::ifstream in(path, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      // As the terminal's line discipline hands it on: each LF as CR LF.
      std::string data;
      for (char c : ss.str()) {
        if (c == '\n') data += '\r';
        data += c;
      }
      std::vector<double> rates;
      for (int r = 0; r < runs; ++r) {
        qv::platform::VtermScreen s(cols, rows);
        s.AnswerQueries(false);
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < data.size(); at += 64 * 1024) {
          s.Write(std::string_view(data).substr(at, 64 * 1024));
        }
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rates.push_back(double(data.size()) / sec / 1e6);
        bool found = false;
        for (int row = 0; row < rows; ++row) found = found || s.RowText(row).find(wf.marker) != std::string::npos;
        if (!found) {
          std::fprintf(stderr, "parse: the marker is not on the screen\n");
          return 1;
        }
      }
      std::sort(rates.begin(), rates.end());
      std::printf(" %.1f |", rates[rates.size() / 2]);
      std::fflush(stdout);
      std::remove(path.c_str());
    }
  }
  std::printf("\n");
}
