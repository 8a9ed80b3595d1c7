#include "harness/help_bench.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "harness/harness.h"
#include "help/help.h"
#include "model/configure.h"
#include "platform/platform.h"
#include "platform/testmachine/test_machine.h"
#include "screen/screen.h"

namespace qv::bench {

namespace {

constexpr int kTurns = 5;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Records of up to 13 text lines of up to 64 characters, as the help editor writes them.
bool WriteHelpFile(const std::string& path, uint64_t bytes, int records) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  std::string head = "!!qvh!!\r\n!!qvh!!\r\n||\r\n";
  std::fputs(head.c_str(), f.get());
  // Each record: its mark line, text lines, the end mark and two filler lines.
  const uint64_t per = bytes / uint64_t(records);
  std::string text = "Help text of a topic, a line as long as the help page allows.";
  for (int i = 0; i < records; ++i) {
    std::string rec = "||" + HelpTopicName(i) + "||\r\n";
    const uint64_t tail = 4 + 3 + 3;
    int lines = 0;
    while (rec.size() + text.size() + 2 + tail <= per && lines < 13) {
      rec += text + "\r\n";
      ++lines;
    }
    rec += "||\r\n \r\n \r\n";
    std::fwrite(rec.data(), 1, rec.size(), f.get());
  }
  return std::fflush(f.get()) == 0;
}

// Notes the first time the viewer waits for a key, and what it shows then.
struct WatchingMachine : platform::TestMachine {
  std::optional<Clock::time_point> firstKey;
  std::string shown;
  platform::Key ReadKey() override {
    if (!firstKey) {
      firstKey = Clock::now();
      shown = DumpText();
    }
    return TestMachine::ReadKey();
  }
};

}  // namespace

std::string HelpTopicName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "topic %06d", i + 1);
  return buf;
}

HelpFigures MeasureHelp(const std::string& dir, uint64_t bytes, int records) {
  HelpFigures out;
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/big.qvh";
  if (!WriteHelpFile(path, bytes, records)) {
    out.indexProblem = "cannot write " + path;
    return out;
  }

  // The limit: the file read once, through a buffer, nothing done with it.
  // Each is taken in turn with ReIndexHelp, medians of kTurns, so a slow
  // spell of the machine (or of its disk's flush) falls on both alike.
  WatchingMachine machine;
  platform::Install(&machine);
  menus::R = {};
  screen::S = {};
  menus::R.ConfigureDir = platform::DosPath(dir) + "\\";
  std::vector<double> reads, reindexes;
  for (int turn = 0; turn < kTurns; ++turn) {
    Clock::time_point t0 = Clock::now();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    std::vector<char> buf(1 << 16);
    uint64_t sum = 0;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), f.get())) sum += uint8_t(buf[n - 1]);
    f.reset();
    reads.push_back(MsSince(t0));
    if (sum == 0) reads.back() = -reads.back();  // keeps the read from being optimised away
    t0 = Clock::now();
    help::ReIndexHelp("big.qvh");
    reindexes.push_back(MsSince(t0));
  }
  out.readMs = Median(reads);
  out.reindexMs = Median(reindexes);

  // The index: one name and offset pair per record, then the end pair.
  std::ifstream index(dir + "/big.qvx", std::ios::binary);
  std::string line, lastName, lastOffset;
  int lines = 0;
  std::vector<std::string> tail;
  while (std::getline(index, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lines;
    tail.push_back(line);
    if (tail.size() > 4) tail.erase(tail.begin());
  }
  const std::string want = HelpTopicName(records - 1);
  if (lines != 2 * records + 2) {
    out.indexProblem = std::to_string(lines) + " lines";
  } else if (tail.size() < 4 || tail[0] != want) {
    out.indexProblem = "the last pair is not " + want;
  } else {
    std::ifstream help(path, std::ios::binary);
    help.seekg(std::stoll(tail[1]));
    std::getline(help, line);
    out.indexOk = line == "||" + want + "||\r";
    if (!out.indexOk) out.indexProblem = "the last offset points at \"" + line + "\"";
  }

  {
    std::ifstream again(dir + "/big.qvx", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(again)), {});
    Clock::time_point t0 = Clock::now();
    std::optional<platform::ReplacementFile> r = platform::ReplacementFile::Begin(menus::R.ConfigureDir + "big.qvx");
    if (r && r->File().WriteRaw(bytes) && r->Commit()) out.indexWriteMs = MsSince(t0);
  }

  // The lookup: the viewer on the last topic, closed with Esc once shown.
  screen::S.HelpTopic = want;
  menus::R.ExactHelp = true;
  machine.Type({platform::keys::Esc, platform::keys::Esc, platform::keys::Esc});
  Clock::time_point t0 = Clock::now();
  try {
    help::HelpViewer(menus::R.ConfigureDir, "big.qvh");
  } catch (const platform::TestMachine::OutOfKeys&) {
    // More boxes than Esc keys: the time to the first one still stands.
  }
  platform::Install(nullptr);
  // The record shows in a box whose first row names it in braces.
  if (!machine.firstKey) {
    out.lookupProblem = "the viewer asked for no key (the lookup is not built)";
  } else if (machine.shown.find("{" + want + "}") == std::string::npos) {
    out.lookupProblem = "the viewer's first box does not show {" + want + "}";
  } else {
    out.lookupShown = true;
    out.lookupMs = std::chrono::duration<double, std::milli>(*machine.firstKey - t0).count();
  }
  return out;
}

}  // namespace qv::bench
