// The benchmarks' outer terminal and output generators: a benchmark built on a
// harness that misreads the screen, or on output that wraps, measures nothing.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm_keycodes.h>

#include <fstream>
#include <sstream>
#include <string>

#include "harness/harness.h"
#include "harness/help_bench.h"
#include "harness/words.h"
#include "support/temp_dir.h"

namespace qv::bench {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<PtyRun> Shell(const std::string& script, int cols = 20, int rows = 5) {
  PtyRun::Options o;
  o.argv = {"/bin/sh", "-c", script};
  o.cols = cols;
  o.rows = rows;
  o.env = CleanEnvironment("/tmp", "/usr/bin:/bin");
  return PtyRun::Start(o);
}

TEST(PtyRun, FinalScreenOfAKnownOutputHoldsItsTextColoursAndCursor) {
  // More lines than rows: the screen scrolls, and the last rows are what stays.
  auto run = Shell("printf 'one\\ntwo\\nthree\\nfour\\n\\033[31mred\\033[0m plain\\nlast'; sleep 5");
  ASSERT_TRUE(run);
  auto at = run->ReadUntil({[](const Screen& s) { return s.Contains("last"); }, 0ms, 5000ms});
  ASSERT_TRUE(at);
  Screen s = run->Snapshot();
  EXPECT_EQ(s.text, (std::vector<std::string>{"two", "three", "four", "red plain", "last"})) << s.Dump();
  EXPECT_EQ(s.cursorRow, 4);
  EXPECT_EQ(s.cursorCol, 4);
  // "red" differs in colour from the same text written plain.
  auto plain = Shell("printf 'two\\nthree\\nfour\\nred plain\\nlast'; sleep 5");
  ASSERT_TRUE(plain->ReadUntil({[](const Screen& x) { return x.Contains("last"); }, 0ms, 5000ms}));
  Screen p = plain->Snapshot();
  EXPECT_EQ(p.text, s.text);
  EXPECT_EQ(s.RowsDiffering(p), 1) << s.DiffAgainst(p);
  EXPECT_NE(s.DiffAgainst(p).find("row 3 style"), std::string::npos) << s.DiffAgainst(p);
  EXPECT_GE(run->BytesRead(), 30u);
}

TEST(PtyRun, BlanksCompareByWhatTheyShow) {
  // A line erased in red shows the same blanks as one never written: only its background counts.
  auto a = Shell("printf '\\033[31mab\\033[K\\033[0m\\nend'; sleep 5");
  auto b = Shell("printf '\\033[31mab\\033[0m\\nend'; sleep 5");
  auto c = Shell("printf '\\033[41mab\\033[K\\033[0m\\nend'; sleep 5");
  auto done = [](const Screen& x) { return x.Contains("end"); };
  for (auto* r : {a.get(), b.get(), c.get()}) ASSERT_TRUE(r->ReadUntil({done, 0ms, 5000ms}));
  EXPECT_EQ(a->Snapshot().RowsDiffering(b->Snapshot()), 0) << a->Snapshot().DiffAgainst(b->Snapshot());
  EXPECT_EQ(c->Snapshot().RowsDiffering(a->Snapshot()), 1);
}

TEST(PtyRun, QuietModeAnswersWithTheLastBatchBeforeThePause) {
  auto run = Shell("printf first; sleep 0.4; printf ' second'; sleep 5", 40, 5);
  const Clock::time_point t0 = Clock::now();
  auto at = run->ReadUntil({[](const Screen& s) { return s.Contains("second"); }, 200ms, 5000ms});
  ASSERT_TRUE(at);
  // The answer is when "second" came, not when the pause after it was noticed.
  EXPECT_GE(*at - t0, 300ms);
  EXPECT_LT(Clock::now() - *at, 5000ms);
  EXPECT_GE(Clock::now() - *at, 200ms);
}

TEST(PtyRun, EndsWhenTheChildCloses) {
  auto run = Shell("printf bye");
  EXPECT_TRUE(run->ReadToEnd(5000ms));
  EXPECT_EQ(run->Snapshot().text[0], "bye");
  auto never = run->ReadUntil({[](const Screen& s) { return s.Contains("never"); }, 0ms, 5000ms});
  EXPECT_FALSE(never);
}

TEST(PtyRun, SendKeyFollowsTheCursorKeyMode) {
  // In application mode (DECCKM) a terminal sends ESC O A for Up; otherwise ESC [ A.
  auto run = Shell("stty raw -echo; printf '\\033[?1h'; od -An -c -N3", 40, 5);
  run->ReadSettled(200ms, 2000ms);
  run->SendKey(VTERM_KEY_UP);
  ASSERT_TRUE(run->ReadToEnd(5000ms));
  EXPECT_NE(run->Snapshot().text[0].find("033   O   A"), std::string::npos) << run->Snapshot().Dump();
}

TEST(Processes, TaggedAreFoundByTagAndProgram) {
  PtyRun::Options o;
  o.argv = {"sleep", "5"};
  o.env = CleanEnvironment("/tmp", "/usr/bin:/bin");
  const std::string tag = "QVBENCH_TAG=test-" + std::to_string(getpid());
  o.env.push_back(tag);
  auto run = PtyRun::Start(o);
  std::vector<pid_t> found;
  // Until it has exec'd sleep (10 s at most).
  for (const auto until = Clock::now() + 10s; found.empty() && Clock::now() < until;) {
    usleep(10000);
    found = TaggedProcesses(tag, "/bin/sleep");
  }
  ASSERT_EQ(found, std::vector<pid_t>{run->Pid()});
  EXPECT_GT(ResidentKiB(found), 0u);
  EXPECT_TRUE(TaggedProcesses(tag + "x", "/bin/sleep").empty());
  EXPECT_TRUE(TaggedProcesses(tag, "/bin/cat").empty());
  // A sleeping process is not woken; a busy one is switched (counted for all its threads).
  const uint64_t asleep = ContextSwitches(found);
  usleep(100000);
  EXPECT_EQ(ContextSwitches(found), asleep);
  EXPECT_GT(ContextSwitches({getpid()}), 0u);
}

TEST(Environment, SetReplacesAndAdds) {
  std::vector<std::string> env{"PATH=/bin", "HOME=/h"};
  SetEnvironment(env, {"PATH=/x:/bin", "SCREENDIR=/s"});
  EXPECT_EQ(env, (std::vector<std::string>{"PATH=/x:/bin", "HOME=/h", "SCREENDIR=/s"}));
}

TEST(Figures, MedianAndPercentile) {
  EXPECT_EQ(Median({3, 1, 2}), 2);
  EXPECT_EQ(Median({4, 1, 2, 3}), 2.5);
  EXPECT_EQ(Percentile({1, 2, 3, 4, 5}, 100), 5);
  EXPECT_EQ(Percentile({1, 2, 3, 4, 5}, 0), 1);
}

// The help benchmark on a small file: the index it times must be whole, the
// viewer must show the last record, and the index's own write is timed too.
TEST(HelpBench, ASmallHelpFileIsIndexedAndLookedUp) {
  testing::TempDir dir("qvbench");
  const HelpFigures f = MeasureHelp(dir.path().string() + "/help", 200000, 400);
  EXPECT_TRUE(f.indexOk) << f.indexProblem;
  EXPECT_TRUE(f.lookupShown) << f.lookupProblem;
  EXPECT_GT(f.reindexMs, 0);
  EXPECT_GT(f.indexWriteMs, 0) << "the index's bytes were not written again";
}

TEST(Words, SizeWidthMarkerAndColourEveryThreeWords) {
  testing::TempDir dir("qvbench");
  for (bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "plain");
    const std::string path = dir.path().string() + (colour ? "/c" : "/p");
    WordsFile w;
    ASSERT_TRUE(WriteWords(path, 200000, colour, 79, w));
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    EXPECT_EQ(all.size(), w.bytes);
    EXPECT_GE(w.bytes, 200000u);
    EXPECT_LT(w.bytes, 200000u + 200);
    std::istringstream lines(all);
    std::string line, last;
    size_t escapes = 0, words = 0;
    while (std::getline(lines, line)) {
      std::string shown;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b') {
          ++escapes;
          i = line.find('m', i);
          continue;
        }
        shown.push_back(line[i]);
      }
      // No line wraps at 80 columns: a wrapped line would change what a
      // direct run and a host leave on the screen.
      EXPECT_LE(shown.size(), 79u) << shown;
      std::istringstream ws(shown);
      for (std::string word; ws >> word;) ++words;
      last = shown;
    }
    EXPECT_EQ(last, w.marker);
    if (colour) {
      // One change before every third word, one reset before the marker line.
      EXPECT_NEAR(double(escapes), double(words) / 3, 3);
    } else {
      EXPECT_EQ(escapes, 0u);
    }
    // The same size and kind give the same bytes again.
    WordsFile again;
    ASSERT_TRUE(WriteWords(path + "2", 200000, colour, 79, again));
    std::ifstream in2(path + "2", std::ios::binary);
    std::stringstream ss2;
    ss2 << in2.rdbuf();
    EXPECT_EQ(ss2.str(), all);
  }
}

TEST(Words, ParseSize) {
  EXPECT_EQ(ParseSize("100M"), 100ull << 20);
  EXPECT_EQ(ParseSize("64k"), 64ull << 10);
  EXPECT_EQ(ParseSize("1000"), 1000u);
  EXPECT_EQ(ParseSize("1G"), 1ull << 30);
  EXPECT_EQ(ParseSize("5MB"), 0u);
  EXPECT_EQ(ParseSize(""), 0u);
  EXPECT_EQ(ParseSize("x"), 0u);
}

}  // namespace
}  // namespace qv::bench
