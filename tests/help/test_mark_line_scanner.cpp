// The mark-line scanner of the index builder against the line reader, one
// line at a time, which it replaced: on every fixture both must find the same
// lines at the same offsets, whatever the blocks the text comes in, and the
// index written must be the same bytes.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>

#include "files/files.h"
#include "help/help.h"
#include "help/records.h"
#include "support/file_fixture.h"

namespace qv::help {
namespace {

using files::kMaxLineLength;

struct Found {
  std::string line;
  int64_t offset = 0;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << f.offset << ": \"" << f.line.substr(0, 40) << (f.line.size() > 40 ? "...\"" : "\"")
            << " (" << f.line.size() << " characters)";
}

// The mark lines from where `file` stands, a line at a time through the line reader.
std::vector<Found> LineByLine(platform::DosFile& file) {
  std::vector<Found> found;
  std::string spill;
  for (;;) {
    const int64_t offset = file.Tell();
    if (file.Eof()) break;
    const std::string_view line = files::ReadLineView(file, spill);
    if (file.Tell() == offset) break;
    if (detail::IsMarkLine(line)) found.push_back({std::string(line), offset});
  }
  return found;
}

// The text as a reader gets it: up to the first 1Ah.
std::string_view Readable(const std::string& bytes) {
  return std::string_view(bytes).substr(0, bytes.find('\x1A'));
}

std::vector<Found> Scanned(std::string_view text, size_t block, int64_t start = 0) {
  std::vector<Found> found;
  detail::MarkLineScanner scanner(start, [&found](std::string_view line, int64_t offset) {
    found.push_back({std::string(line), offset});
  });
  for (size_t at = 0; at < text.size(); at += block) scanner.Feed(text.substr(at, block));
  scanner.Finish();
  return found;
}

// The bytes are made by the test that runs the fixture: every test of this
// program runs in a process of its own, which would otherwise make all the
// large ones (some megabytes) first, each time.
struct Fixture {
  std::string name;
  std::string (*make)();
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

// Lines of one length, repeated: a length that is odd puts the ends of blocks
// of any power-of-two size at every place in the line, in turn.
std::string Repeated(const char* format, size_t bytes) {
  std::string s;
  char line[64];
  for (int i = 0; s.size() < bytes; ++i) {
    std::snprintf(line, sizeof line, format, i % 100000);
    s += line;
  }
  return s;
}

// Random lines of bars, carriage returns, line feeds and text, now and then
// one past the reader's limit. Fixed seed: the same bytes on every run.
std::string RandomText() {
  std::mt19937 rng(20261220);
  static const char* const kPieces[] = {"||", "|", "\r\n", "\n", "\r", "text", " ", "||topic||\r\n",
                                        "||\r\n", "\n||a||\r", "||name of a topic||\n"};
  std::string s;
  while (s.size() < 400000) {
    if (rng() % 8000 == 0) {
      s += std::string(rng() % (kMaxLineLength + 8000), 'w');
    } else {
      s += kPieces[rng() % std::size(kPieces)];
    }
  }
  return s;
}

// A line of the reader's longest length.
std::string Limit() { return std::string(kMaxLineLength, 'x'); }

std::vector<Fixture> Fixtures() {
  return {
      {"Empty", [] { return std::string(""); }},
      {"MarkLineAtOffsetZero", [] { return std::string("||first||\r\ntext\r\n||\r\n||second||\r\n"); }},
      {"LineFeedsOnly", [] { return std::string("||a b||\ntext\n||\n\n||c d||\n"); }},
      {"CarriageReturnsOnly", [] { return std::string("a\r||x||\r||\rtext\r"); }},
      {"AfterAnEmptyCrLfLine", [] { return std::string("text\r\n\r\n||after||\r\n"); }},
      {"AfterAnEmptyLfLine", [] { return std::string("text\n\n||after||\n"); }},
      {"AfterALoneCarriageReturnLine", [] { return std::string("text\r\n\r\n\r||joined||\r\n"); }},
      {"CrCrLf", [] { return std::string("x\r\r\n||b||\r\r\n"); }},
      {"CtrlZBetweenLines", [] { return std::string("||one||\r\n\x1A||two||\r\n"); }},
      {"CtrlZInsideAMarkLine", [] { return std::string("||on\x1A" "e||\r\n||two||\r\n"); }},
      {"CtrlZBetweenTwoBars", [] { return std::string("text\r\n|\x1A|x||\r\n"); }},
      {"CtrlZFirst", [] { return std::string("\x1A||hidden||\r\n"); }},
      {"CtrlZOnALineOfItsOwn", [] { return std::string("||one||\r\n\x1A\r\n||two||\r\n||three||\r\n"); }},
      {"LastLineWithoutLineEnd", [] { return std::string("||a||\r\ntext\r\n||last||"); }},
      {"LastLineACarriageReturn", [] { return std::string("||a||\r\n\r"); }},
      {"BarsJoinedAcrossACarriageReturn", [] { return std::string("|\r|split||\r\n||\r|\r\n"); }},
      {"BarsInsideTheLine", [] { return std::string("ab||cd\r\nxy|z||\r\nno|bar|pair\r\n"); }},
      {"FourBarsOrFewerAreNoMarkLine", [] { return std::string("||\r\n|||\r\n||||\r\n|||||\r\n||\r\r\r\n"); }},
      {"NoBarsAtAll", [] { return Repeated("text line %05d\r\n", 200000); }},
      {"LineLongerThanTheBlockWithBarsPastTheLimit", [] { return std::string(100000, 'x') + "||late||\r\n||after||\r\n"; }},
      {"LineLongerThanTheLimitOpenedByBars", [] { return "||" + std::string(70000, 'x') + "||\r\n||after||\r\n"; }},
      {"BarsEndingAtTheLimit", [] { return Limit().substr(2) + "||more\r\n||after||\r\n"; }},
      {"BarsAcrossTheLimit", [] { return Limit().substr(1) + "||\r\n||after||\r\n"; }},
      {"CarriageReturnsBeforeTheLimitDoNotCount", [] { return Limit().substr(2) + "\r\r||\r\n"; }},
      {"LongLineWithoutLineEndAtTheEnd", [] { return "||a||\r\n" + std::string(150000, 'y') + "||"; }},
      {"CrLfMarkLinesAcrossEveryBlockEnd", [] { return Repeated("||t%05d||\r\n", 1 << 20); }},
      {"LfMarkLinesAcrossEveryBlockEnd", [] { return Repeated("||t%05d||\n", 1 << 20); }},
      {"RandomSeed20261220", [] { return RandomText(); }},
      // Large enough for ReIndexHelp to read it in three parts at once.
      {"RecordsOfThreeMegabytes", [] { return Repeated("||topic %05d||\r\nits text\r\n||\r\n \r\n", 3 << 20); }},
  };
}

class MarkLineScannerTest : public testing::FileTest, public ::testing::WithParamInterface<Fixture> {
 protected:
  const std::string bytes_ = GetParam().make();
  std::optional<platform::DosFile> Open(const std::string& name) {
    return platform::DosFile::Open(menus::R.ConfigureDir + name, platform::DosFile::Mode::Read);
  }
  // The index the line-by-line way writes for the Help File `name`.
  std::string LineByLineIndex(const std::string& name) {
    std::optional<platform::DosFile> help = Open(name);
    std::optional<platform::DosFile> index =
        platform::DosFile::Open(menus::R.ConfigureDir + "old.qvx", platform::DosFile::Mode::Create);
    EXPECT_TRUE(help && index);
    if (!help || !index) return {};
    files::ReadLine(*help);
    for (const Found& f : LineByLine(*help)) {
      screen::WriteLine(*index, std::string(detail::TopicName(f.line)));
      screen::WriteLine(*index, std::to_string(f.offset));
    }
    screen::WriteLine(*index, " ");
    screen::WriteLine(*index, " ");
    EXPECT_TRUE(index->Close());
    return Bytes("old.qvx");
  }
};

// Blocks of every size cut lines everywhere: in the bars, between CR and LF,
// right after a line end, inside a line longer than many blocks.
TEST_P(MarkLineScannerTest, FindsWhatTheLineReaderFindsInBlocksOfAnySize) {
  Put("text", bytes_);
  std::optional<platform::DosFile> file = Open("text");
  ASSERT_TRUE(file);
  const std::vector<Found> want = LineByLine(*file);
  const std::string_view text = Readable(bytes_);
  for (size_t block : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(13), size_t(64),
                       size_t(1000), size_t(64 * 1024), text.size() + 1}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    EXPECT_EQ(Scanned(text, block), want);
  }
}

// Through the file's own read buffer, from its first byte.
TEST_P(MarkLineScannerTest, ReadsTheFileAsTheLineReaderDoes) {
  Put("text", bytes_);
  std::optional<platform::DosFile> old = Open("text");
  std::optional<platform::DosFile> file = Open("text");
  ASSERT_TRUE(old && file);
  std::vector<Found> found;
  detail::ForEachMarkLine(*file, [&found](std::string_view line, int64_t offset) {
    found.push_back({std::string(line), offset});
  });
  EXPECT_EQ(found, LineByLine(*old));
  EXPECT_TRUE(file->Eof());
}

// The whole index, byte for byte, with the version line on a line of its own
// and with the fixture's first line glued to it.
TEST_P(MarkLineScannerTest, ReIndexHelpWritesTheIndexOfTheLineByLineWay) {
  for (const char* version : {"!!qvh!!\r\n", "!!qvh!!"}) {
    SCOPED_TRACE(version);
    Put("demo.qvh", version + bytes_);
    ReIndexHelp("demo.qvh");
    EXPECT_EQ(m.KeysLeft(), 0u);
    const std::string index = Bytes("demo.qvx");
    ASSERT_GE(index.size(), 6u);
    EXPECT_EQ(index.substr(index.size() - 6), " \r\n \r\n");
    const std::string old = LineByLineIndex("demo.qvh");
    const auto differ = std::mismatch(index.begin(), index.end(), old.begin(), old.end());
    EXPECT_TRUE(index == old) << "the indexes differ from byte " << (differ.first - index.begin())
                              << " (" << index.size() << " and " << old.size() << " bytes)";
  }
}

// Read in parts at once, each from the first line at or after its middle:
// wherever the middles fall (in the bars, between CR and LF, at a line end,
// inside a long line, on or past a 1Ah, two in one line, two at one place),
// the lines and offsets are the line reader's. Every middle of a small
// fixture, and a spread of them in a large one (with the places where lines
// end), each alone and with later ones beside it.
TEST_P(MarkLineScannerTest, FindsWhatTheLineReaderFindsInParts) {
  const std::string& bytes = bytes_;
  Put("text", bytes);
  std::optional<platform::DosFile> old = Open("text");
  ASSERT_TRUE(old);
  const std::vector<Found> want = LineByLine(*old);
  std::vector<int64_t> middles;
  const int64_t size = int64_t(bytes.size());
  if (size <= 4096) {
    for (int64_t m = 0; m <= size + 1; ++m) middles.push_back(m);
  } else {
    for (int64_t m = 0; m <= size; m += size / 9 + 1) middles.push_back(m);
    for (size_t nl = bytes.find('\n'), k = 0; nl != std::string::npos && k < 6; nl = bytes.find('\n', nl + size / 7), ++k) {
      for (int64_t d : {-1, 0, 1, 2}) middles.push_back(int64_t(nl) + d);
    }
    middles.push_back(size);
  }
  const auto check = [&](const std::vector<int64_t>& at) {
    std::optional<platform::DosFile> file = Open("text");
    if (!file) return ::testing::AssertionFailure() << "cannot open";
    // Each line against the one wanted as it comes: a copy of every line
    // of a large fixture, for each of its many ways, cost most of the time.
    size_t lines = 0, wrong = want.size();
    detail::ForEachMarkLineInParts(*file, at, [&](std::string_view line, int64_t offset) {
      const bool same = lines < want.size() && want[lines].line == line && want[lines].offset == offset;
      if (!same && wrong == want.size()) wrong = lines;
      ++lines;
    });
    if (lines == want.size() && wrong == want.size()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure() << "parts at";
    for (int64_t m : at) r << " " << m;
    r << ": " << lines << " lines, not " << want.size();
    if (wrong < want.size()) r << "; line " << wrong << " should be " << want[wrong];
    return r;
  };
  ASSERT_TRUE(check({}));
  for (int64_t middle : middles) {
    if (middle < 0) continue;
    ASSERT_TRUE(check({middle}));
    const int64_t half = middle + (size - middle) / 2;
    ASSERT_TRUE(check({middle, half, half + 2, size + 1}));
    if (size > 4096) continue;  // a large file's middles are few and far apart
    ASSERT_TRUE(check({middle, middle}));
    ASSERT_TRUE(check({middle, middle + 1}));
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MarkLineScannerTest, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return info.param.name; });

// Offsets past 4 GB: where the scanner starts is added to every offset.
TEST(MarkLineScannerOffsets, GoBeyondThirtyTwoBits) {
  const int64_t start = 5'000'000'000;
  const std::string text = "||a||\r\n" + std::string(70000, 'x') + "\r\n||b||\r\nlast ||c||";
  for (size_t block : {size_t(3), size_t(64 * 1024)}) {
    const std::vector<Found> want = {{"||a||", start}, {"||b||", start + 70009}, {"last ||c||", start + 70016}};
    EXPECT_EQ(Scanned(text, block, start), want) << "blocks of " << block;
  }
}

}  // namespace
}  // namespace qv::help
