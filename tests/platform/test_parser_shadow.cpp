// Plain text put into the cells directly must leave the screen underneath
// exactly as libvterm putting every glyph itself does: the same cells, the
// same cursor, whatever libvterm's parser and character sets were doing when
// the text came, and however the bytes were cut into writes. And a CSI with
// more parameters than libvterm has room for (it wrote past its array and
// crashed), or a REP with nothing of any width to repeat (it looped for ever),
// is dropped, the rest of the output shown; a character cut short by a
// control shows as U+FFFD where it stands (libvterm owed it into its next
// text and wrote past its buffer there), as does a C1 control in UTF-8 (its
// width of -1 moved libvterm's cursor off the screen).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/host/vterm_screen.h"

namespace qv::platform {
namespace {

struct Sizes {
  int cols, rows;
};
constexpr Sizes kSizes[] = {{80, 25}, {120, 40}, {40, 10}, {12, 4}};

std::string DescribeGlyph(const DisplayCell& c) {
  return "U+" + std::to_string(uint32_t(c.ch)) + " w" + std::to_string(c.width) + " fg" +
         std::to_string(c.style.fore.kind) + ":" + std::to_string(c.style.fore.index);
}

// Feeds `bytes` to a screen that puts plain text itself and to one where
// libvterm puts every glyph, cut at `cuts`, and compares them whole.
::testing::AssertionResult SameAsLibvtermPutting(const std::string& bytes, Sizes size,
                                                 const std::vector<size_t>& cuts = {}) {
  VtermScreen direct(size.cols, size.rows), reference(size.cols, size.rows);
  reference.PutPlainTextItself(false);
  size_t at = 0;
  for (size_t cut : cuts) {
    if (cut <= at || cut >= bytes.size()) continue;
    direct.Write(std::string_view(bytes).substr(at, cut - at));
    reference.Write(std::string_view(bytes).substr(at, cut - at));
    at = cut;
  }
  direct.Write(std::string_view(bytes).substr(at));
  reference.Write(std::string_view(bytes).substr(at));
  Grid got, want;
  direct.Fill(got);
  reference.Fill(want);
  for (int row = 0; row < want.rows; ++row) {
    for (int col = 0; col < want.cols; ++col) {
      if (!(got.At(col, row) == want.At(col, row))) {
        return ::testing::AssertionFailure() << size.cols << "x" << size.rows << " cell (" << col << "," << row
                                             << "): " << DescribeGlyph(got.At(col, row)) << ", libvterm put "
                                             << DescribeGlyph(want.At(col, row)) << "; row: \"" << direct.RowText(row)
                                             << "\", libvterm's: \"" << reference.RowText(row) << "\"";
      }
    }
  }
  const CursorView a = direct.Cursor(), b = reference.Cursor();
  if (a.col != b.col || a.row != b.row) {
    return ::testing::AssertionFailure() << size.cols << "x" << size.rows << " cursor (" << a.col << "," << a.row
                                         << "), libvterm's (" << b.col << "," << b.row << ")";
  }
  if (direct.Pen() != reference.Pen()) return ::testing::AssertionFailure() << "the pens differ";
  if (direct.WrapPending() != reference.WrapPending()) {
    return ::testing::AssertionFailure() << "a wrap waits in one and not the other (" << reference.WrapPending() << ")";
  }
  // What the program saved, and what it is answered (a cursor report, the
  // pen's settings) come from libvterm's state, however far behind the
  // screen let it fall.
  const auto savedA = direct.Saved(), savedB = reference.Saved();
  if (savedA.has_value() != savedB.has_value() ||
      (savedA && (savedA->col != savedB->col || savedA->row != savedB->row || savedA->pen != savedB->pen ||
                  savedA->origin != savedB->origin))) {
    return ::testing::AssertionFailure() << "the saved cursors differ";
  }
  const std::string toA = direct.TakeToChild(), toB = reference.TakeToChild();
  if (toA != toB) return ::testing::AssertionFailure() << "answers \"" << toA << "\", libvterm's \"" << toB << "\"";
  return ::testing::AssertionSuccess();
}

const std::string kRun = "The quick brown fox jumps over the lazy dog";

// Runs of every length from one to seventeen, each ended by a pen change or a
// control: a run's end falls at every byte of the words it is scanned in.
std::string RunsOfEveryLength() {
  std::string out;
  for (int n = 1; n <= 17; ++n) {
    out += kRun.substr(0, size_t(n));
    out += n % 4 == 0 ? "\r\n" : n % 4 == 1 ? "\x1b[3" + std::to_string(n % 8) + "m" : n % 4 == 2 ? "\x1b[m" : "\t";
  }
  return out;
}

struct ShadowStream {
  const char* name;
  std::string bytes;
};
void PrintTo(const ShadowStream& c, std::ostream* os) { *os << c.name; }

const ShadowStream kShadowStreams[] = {
    {"LinesOfText", kRun + "\r\n" + kRun + "\r\n" + kRun},
    {"LineLongerThanTheScreenWraps", std::string(300, 'w') + "\r\n" + kRun},
    {"NoAutowrapOverwritesTheLastColumn", "\x1b[?7l" + std::string(300, 'n') + "\r\n" + kRun},
    {"TextUpToTheLastColumns", "\x1b[1;30H" + kRun + "\x1b[2;75H" + kRun + "\x1b[3;110H" + kRun},
    {"WideGlyphNearTheMarginThenText", "\x1b[1;9H\xe4\xb8\xad" + kRun + "\x1b[2;79H\xe4\xb8\xad" + kRun +
                                           "\x1b[3;119H\xe4\xb8\xad" + kRun},
    {"DecDrawingInG0", "\x1b(0lqqqqqqqqqqqqqqqqk\r\n\x1b(B" + kRun},
    {"DecDrawingInG1ShiftedIn", "\x1b)0\x0elqqqqqqqqqqqqqqqqk\x0f" + kRun + "\x0e" + kRun},
    {"UkSetTurnsHashIntoPound", "\x1b(A###########" + kRun + "\x1b(B###########"},
    {"LockingShiftsToG2AndG3", "\x1b*0\x1bn" + kRun + "\x1b+A\x1bo########" + kRun + "\x0f" + kRun},
    {"SingleShiftsTakeOneCharacter", "\x1b*0\x1bN" + kRun + "\x1b+0\x1bO" + kRun},
    {"ResetGivesTheSetsBack", "\x1b(0\x1b)0\x0e" + kRun + "\x1b" "c" + kRun},
    {"InsertModePushesTextRight", kRun + "\x1b[1;5H\x1b[4h" + kRun + "\x1b[4l\r\n" + kRun},
    {"InsertModeAsFirstOfSeveralModes", kRun + "\x1b[1;5H\x1b[4;20h" + kRun + "\x1b[20;4l" + kRun},
    {"ModesThatAreNotInsert", kRun + "\x1b[1;5H\x1b[?4h" + kRun + "\x1b[1;9H\x1b[4$h" + kRun + "\x1b[1;3H\x1b[>4h" +
                                  kRun + "\x1b[1;7H\x1b[2147483652h" + kRun},
    {"InsertModeWithAWrappedParameter", kRun + "\x1b[1;5H\x1b[4294967300h" + kRun + "\x1b[04l"},
    {"DoubleWidthAndHeightLines", "\x1b#6" + kRun + "\r\n\x1b#3" + kRun + "\r\n\x1b#4" + kRun + "\r\n\x1b#5" + kRun},
    {"TitleWithTextEndsAtBel", "\x1b]0;" + kRun + "\x07" + kRun},
    {"TitleEndsAtStringTerminator", "\x1b]2;" + kRun + "\x1b\\" + kRun},
    {"EscapeInsideAStringEndsIt", "\x1b]0;title\x1b[31m" + kRun + "\x07" + kRun},
    {"ShiftOrResetInsideAStringEndsItAndActs", "\x1b(0\x1b]\x1bn" + kRun + "\x1b*0\x1bP$q\x1bo" + kRun +
                                                   "\x1b)0\x0e\x1b]0;t\x1b" "c" + kRun},
    {"DeviceControlString", "\x1bP1$r" + kRun + "\x1b\\" + kRun + "\x1bPq#0;2;0;0;0" + kRun},
    {"CancelAndSubstituteEndSequences", "\x1b[31" "\x18" + kRun + "\x1b]0;ab\x1a" + kRun + "\x1b(\x18" + kRun},
    {"ControlsInsideASequenceAct", "\x1b[3\r\n1m" + kRun + "\x1b]0;a\nb\x07" + kRun},
    {"UnfinishedUtf8BeforeAnEscape", "\xc3\x1b[m" + kRun + "\r\n\xe4\xb8\x1b[1m" + kRun + "\r\n\xf0\x9f\x07" + kRun},
    {"UnfinishedUtf8AfterTextBeforeAnEscape", "x\xc3\x1b[m" + kRun + "\r\nab\xe4\xb8\r" + kRun},
    {"UnfinishedUtf8RightAfterARun", "||Find||\xfa\x1b[2ba\r\n" + kRun + "\xfa\x1b[mabc\r\nabcdefgh\xe4\x07xyz"},
    {"UnfinishedUtf8BeforeText", "\xc3" + kRun + "\r\n\xe4\xb8" + kRun + "\r\n\xc3\x0d\xa9" + kRun},
    {"StrayContinuationBytes", "\xa9\xa9" + kRun + "\x80\xbf" + kRun + "\xfe\xff" + kRun},
    {"Utf8BetweenRuns", kRun + "\xc3\xa9" + kRun + "\xe4\xb8\xad" + kRun + "\xf0\x9f\x98\x80" + kRun},
    {"CombiningMarkAfterARun", kRun + "\xcc\x81" + kRun + "\xcc\x81\xcc\x88\r\n" + kRun + "\x1b[m\xcc\x81"},
    {"RepeatAfterARun", kRun + "\x1b[5b" + kRun + "\x1b[b"},
    {"ColouredWords", "\x1b[31m" + kRun + "\x1b[1;44m" + kRun + "\x1b[38;5;200m" + kRun + "\x1b[m" + kRun},
    {"ScrollRegionAndOriginMode", "\x1b[5;10r\x1b[?6h\x1b[3;4H" + kRun + "\r\n" + kRun + "\x1b[?6l\x1b[r" + kRun},
    {"OriginModeOutsideTheRegion", "\x1b[?6h\x1b" "7\x1b[?6l\x1b[10;13r\x1b" "8" + kRun + "\x1b[7X\r\n" + kRun +
                                       "\x1b[3d" + kRun + "\x1b" "8\x1b[2S" + kRun + "\x1b[?1049h\x1b[?1049l\x1b[5;5H" + kRun},
    {"SideMargins", "\x1b[?69h\x1b[10;30s\x1b[1;12H" + kRun + kRun + "\x1b[?69l" + kRun},
    {"DelAndNulInsideText", kRun + "\x7f" + kRun + std::string(1, '\0') + kRun},
    {"TabsBetweenWords", "a\tbcdefghijklmnop\tqrstuvwxyz0123456789\t" + kRun},
    // Pen changes and line ends the screen follows itself, telling libvterm
    // only before it takes what it must see: the pen saved and restored and
    // asked for, the cursor reported, the glyph a mark joins or REP repeats.
    {"PenSavedRestoredAndAskedFor", "\x1b[1;31mab\x1b" "7\x1b[0;44mcd\x1b" "8ef\x1bP$qm\x1b\\\x1b[21;9;38;2;1;2;3mgh\x1bP$qm\x1b\\"},
    {"CursorReportedAfterTextAndLineEnds", kRun + "\r\n" + kRun + "\x1b[32m\r\nabc\x1b[6n\x1b[m\x1b[6n"},
    {"MarkAndRepeatAfterAPenChange", "x\x1b[32m\xcc\x81" + kRun + "\x1b[33m\x1b[2b\r\n" + kRun + "\x1b[m\r\x1b[3b"},
    {"LineFeedsScrollTheRegion", "\x1b[2;5r\x1b[4;1H" + kRun + "\n\n\n" + kRun + "\r\n\x1b[31m" + kRun + "\n\x1b[6n\x1b[r"},
    {"LineFeedsBelowTheRegion", "\x1b[2;5r\x1b[7;1H" + kRun + "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n" + kRun},
    {"NewlineModeLineFeedsReturn", "\x1b[20h" + kRun + "\n" + kRun + "\x1b[20l\n" + kRun + "\x1b[4;20h\n" + kRun},
    {"LineFeedAtTheBottomKeepsAWaitToWrap", "\x1b[99;1H" + std::string(300, 'w') + "\x1b[m\n\nx\r\ny"},
    {"EscapeCutShortByAPenChange", "\x1bO\x1b[\x1b[22;24;39;49my\x1b[33m\x1b[2b"},
    {"RestoreInsideAStringBeforeAPenChange", "\x1b[28;9m\x1bP\x1b" "8\x1b[95;104m" + kRun},
    {"PenChangeOnADoubleWidthLine", "\x1b[;1m" + kRun + "\x1bM\x1b#6\x1b[1m\x1b[6n" + kRun},
    {"TextInsideSideMargins", "\x1b[?6h\x1b[?69h\x1b[5;30s" + kRun + "0123456789\x1b[?6l" + kRun},
    {"ScrollRegionWithASubParameter", "\x1b[:3r\n" + kRun + "\n\n\n" + kRun + "\x1b[2:4r\x1b[3;1H\n\n\n" + kRun + "\x1b[5A\x1b[r"},
    {"ColourCutShortAfterAnotherSequence", "\xeb\x1b[m8mh\x1b[38m" + kRun + "\x1b[5;7H\x1b[48;5m" + kRun},
    {"RunsEndingAtEveryByteOfAWord", RunsOfEveryLength() + RunsOfEveryLength()},
    // Parameters of five digits and of six (one that overflows too), a full
    // list and one too long, missing ones, a leader and an intermediate.
    {"PenParametersAtTheirLimits", "ab\x1b[00031mcd\x1b[000032mef\x1b[999999999999mgh"
                                   "\x1b[1;2;3;4;5;7;9;21;22;23;24;25;27;29;39;33mij"
                                   "\x1b[1;2;3;4;5;7;9;21;22;23;24;25;27;29;39;49;31mkl\x1b[;;1m" + kRun +
                                   "\x1b[31;m\x1b[?31mmn\x1b[31 mop\x1b[>mqr\x1b[38;5;00017m" + kRun},
    {"PenChangesLibvtermTakesOtherwise", "\x1b[58;5;3m" + kRun + "\x1b[38;5m" + kRun + "\x1b[1:2m" + kRun + "\x1b[11;4:3m" + kRun + "\x1b[10;0m"},
};

class PlainTextPutDirectly : public ::testing::TestWithParam<ShadowStream> {};

TEST_P(PlainTextPutDirectly, SameScreenAsLibvtermPuttingEveryGlyph) {
  const std::string& bytes = GetParam().bytes;
  for (Sizes size : kSizes) {
    EXPECT_TRUE(SameAsLibvtermPutting(bytes, size)) << "whole";
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < bytes.size(); ++i) everyByte.push_back(i);
    EXPECT_TRUE(SameAsLibvtermPutting(bytes, size, everyByte)) << "a byte at a time";
    std::vector<size_t> sevens;
    for (size_t i = 7; i < bytes.size(); i += 7) sevens.push_back(i);
    EXPECT_TRUE(SameAsLibvtermPutting(bytes, size, sevens)) << "seven bytes at a time";
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, PlainTextPutDirectly, ::testing::ValuesIn(kShadowStreams),
                         [](const ::testing::TestParamInfo<ShadowStream>& i) { return std::string(i.param.name); });

// Output made of the pieces above and the ones that change how text is put,
// in any order, from fixed seeds, cut into writes at random.
TEST(PlainTextPutDirectlyRandom, SameScreenAsLibvtermPuttingEveryGlyph) {
  static const std::string_view kPieces[] = {
      "plain words of text ", "abcdefghijklmnopqrstuvwxyz", "0123456789", "\r\n", "\n", "\r", "\t", "\x08",
      "\x1b[31m", "\x1b[m", "\x1b[K", "\x1b[H", "\x1b[5;70H", "\x1b[3;8r", "\x1b[r", "\x1bM", "\x1b[2L", "\x1b[4@",
      "\x1b[2P", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?7l", "\x1b[?7h", "\x1b" "7", "\x1b" "8", "\x1b[4h", "\x1b[4l",
      "\x1b[4;20h", "\x1b[?4h", "\x1b(0", "\x1b(B", "\x1b(A", "\x1b)0", "\x0e", "\x0f", "\x1b*0", "\x1bn", "\x1bo",
      "\x1bN", "\x1bO", "\x1b" "c", "\x1b#6", "\x1b#5", "\x1b]0;", "\x1bP", "\x07", "\x1b\\", "\x18", "\x1a", "\x1b",
      "\x1b[", ";", "\xc3", "\xa9", "\xc3\xa9", "\xe4\xb8\xad", "\xcc\x81", "\xf0\x9f\x98\x80", "\x7f",
      std::string_view("\0", 1), "\x1b[3b", "\x1b[?6h", "\x1b[?6l", "\x1b[?69h", "\x1b[5;30s", "\x1b[10`",
      // Pen changes of every kind, and what reads libvterm's pen and cursor
      // back (a save, a report, a status request, a soft reset).
      "\x1b[1;4;21;38;2;10;20;30m", "\x1b[22;24;39;49m", "\x1b[2m", "\x1b[8m", "\x1b[28;9m", "\x1b[29;3;5;7m",
      "\x1b[23;25;27m", "\x1b[48;5;17m", "\x1b[38;5;300m", "\x1b[4:3m", "\x1b[11m", "\x1b[10m", "\x1b[;1m",
      "\x1b[38;5m", "\x1b[58;5;3m", "\x1b[95;104m", "\x1b[?1048h", "\x1b[?1048l", "\x1b[s", "\x1b[u",
      "\x1b[6n", "\x1bP$qm\x1b\\", "\x1b[!p", "\x1b[20h", "\x1b[20l", "\x1b[2;5r", "\x1b[2S", "\x1b" "D", "\x1b" "E",
      "\x0b", "\x1b[1m\x1b[6n", "x\x1b[32m\xcc\x81", "y\x1b[33m\x1b[2b", "\r\n\r\n\r\n",
  };
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
    std::string bytes;
    for (int i = 0; i < 1500; ++i) {
      bytes += kPieces[pick(rng)];
    }
    std::vector<size_t> cuts;
    std::uniform_int_distribution<size_t> step(1, 300);
    for (size_t at = step(rng); at < bytes.size(); at += step(rng)) cuts.push_back(at);
    const Sizes size = kSizes[seed % std::size(kSizes)];
    ASSERT_TRUE(SameAsLibvtermPutting(bytes, size, cuts)) << "seed " << seed;
  }
}

// Text above 7Fh that libvterm takes in a call of its own, ended right before
// an SGR the screen follows itself, where libvterm took the SGR with it (a
// character cut between two writes, then broken ones, in the line-drawing
// set): libvterm decodes it otherwise at a call's end, so the SGR stays
// libvterm's there.
TEST(PlainTextPutDirectlyCut, PenChangeAfterBrokenCharactersCutBetweenWrites) {
  const std::string bytes = "\xeb\xeb\xeb;;;\x1b(04\x1b[\xeb\xeb\xeb\xeb\xebP\x1b[m";
  EXPECT_TRUE(SameAsLibvtermPutting(bytes, Sizes{123, 31}, {15}));
}

// A colour whose parameters end too soon: libvterm read the rest from the
// parameters of whatever sequence came before. It is dropped, the rest of
// the SGR kept, whatever came before.
TEST(ColourCutShort, IsDroppedWhateverCameBefore) {
  struct Case {
    const char* sgr;
    const char* before;  // leaves in libvterm's parameters what the colour would take
    Colour fore, back;
    bool bold;
  };
  const Case cases[] = {
      {"\x1b[38m", "\x1b[0;5;9X", Colour{}, Colour{}, false},
      {"\x1b[1;38m", "\x1b[0;0;5;9X", Colour{}, Colour{}, true},
      {"\x1b[31;38;5m", "\x1b[0;0;0;12X", Colour::Palette(1), Colour{}, false},
      {"\x1b[44;48;2;1;2m", "\x1b[0;0;0;0;0;77X", Colour{}, Colour::Palette(4), false},
      {"\x1b[38:5m", "\x1b[0;0;3X", Colour{}, Colour{}, false},
      {"\x1b[38;5;3;48m", "\x1b[0;0;0;0;5;6X", Colour::Palette(3), Colour{}, false},
  };
  for (const Case& c : cases) {
    for (const std::string& before : {std::string(), std::string(c.before)}) {
      for (bool direct : {true, false}) {
        VtermScreen s(80, 25);
        s.PutPlainTextItself(direct);
        s.Write(before + c.sgr + "x");
        const std::string what = ::testing::PrintToString(before + c.sgr);
        EXPECT_EQ(s.Pen().fore, c.fore) << what;
        EXPECT_EQ(s.Pen().back, c.back) << what;
        EXPECT_EQ(s.Pen().bold, c.bold) << what;
      }
    }
  }
}

// A CSI with more than 16 parameters: libvterm 0.1.4 wrote the 17th over its
// own callbacks. Dropped whole, as a terminal ignores what it cannot hold; a
// control inside it still acts, and what comes after shows. A REP with no
// glyph before it, or one of no width: libvterm 0.1.4 stepped by nothing for
// ever. Dropped; a REP after a glyph repeats it.
struct HazardCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;  // the first rows' text after it
};
void PrintTo(const HazardCase& c, std::ostream* os) { *os << c.name; }

std::string Separators(int n, char c = ';') { return std::string(size_t(n), c); }

const HazardCase kHazards[] = {
    {"SemicolonsThenAFinalByte", "\x1b[" + Separators(20) + "123456789m" + "after", {"after"}},
    {"ColonsThenAFinalByte", "\x1b[1" + Separators(40, ':') + "2m" + "after", {"after"}},
    {"ExactlySixteenParametersAreKept", "\x1b[" + Separators(15) + "31m" + "red", {"red"}},
    {"EndedByAnEscapeThatStartsTheNext", "\x1b[" + Separators(30) + "\x1b[3;3Hat three", {"", "", "  at three"}},
    {"EndedByCancel", "\x1b[" + Separators(30) + "55\x18" + "after", {"after"}},
    {"EndedBySubstitute", "\x1b[" + Separators(30) + "55\x1a" + "after", {"after"}},
    {"ControlsInsideStillAct", "one\x1b[" + Separators(30) + "\r\n" + Separators(5) + "m" + "two", {"one", "two"}},
    {"RepeatBeforeAnyGlyph", "\x1b[3bafter", {"after"}},
    {"RepeatBeforeAnyGlyphWithoutCount", "\x1b[b\x1b[bafter", {"after"}},
    // (A mark with no glyph before it to join is dropped, as terminals drop it.)
    {"RepeatAfterAMarkOfNoWidth", "\xcc\x81\x1b[3b\r\nafter", {"", "after"}},
    {"RepeatAfterAGlyphRepeatsIt", "ab\x1b[3b\x1b[2;1H\xe4\xb8\xad\x1b[2b", {"abbbb", "\xe4\xb8\xad\xe4\xb8\xad"}},
    {"CharacterCutShortByAControl", "ab\xe9\r\nxy\xf0\x9f\x98\x1b[31mz", {"ab\xef\xbf\xbd", "xy\xef\xbf\xbdz"}},
    {"LeadBytesThenANul", "message\xc2\xc2\xc2" + std::string(1, '\0') + "\xc2\xc2 is shown\r\nmain menu", {"message\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd is shown", "main menu"}},
    {"CharacterCutShortBeforeTextAfterAMove", "\xfa\x1b[2;3Holoured\r\n\xe4\xb8\x07%", {"\xef\xbf\xbd", "  oloured", "\xef\xbf\xbd%"}},
    {"C1ControlsInUtf8ShowAsReplacement", "ab\xc2\x9a" "cd\xc2\x80\xc2\x9f\xc2\xa0x", {"ab\xef\xbf\xbd" "cd\xef\xbf\xbd\xef\xbf\xbd\xc2\xa0x"}},
    {"C1ControlsInUtf8InInsertMode", "\x1b[4h\xc2\x9a\xc2\x9a\xc2\x9a" "abc\x1b[4l\x1b[1;1H\x1bH\t!", {"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "abc  !"}},
    {"EndedByAnInvalidByte", "\x1b[" + Separators(20) + "\xc3\xa9" + "after", {"\xef\xbf\xbd" "after"}},
    // A control between a string's ESC and its backslash: libvterm carries the
    // control out and then takes the string as one byte shorter than nothing
    // (it read past the end of the bytes it was handed). The ESC ends the
    // string there, the control acts, the backslash ends the escape.
    {"ControlBeforeTheBackslashOfAnOsc", "one\x1b]0;title\x1b\r\n\\two", {"one", "two"}},
    {"ControlBeforeTheBackslashOfADcs", "one\x1bP$qm\x1b\n\\\rtwo", {"one", "two"}},
    {"BellBeforeTheBackslash", "\x1b]2;t\x1b\x07\\after", {"after"}},
    {"NulAndDeleteBeforeTheBackslash", "\x1b]0;t\x1b" + std::string(1, '\0') + "\x7f\\after", {"after"}},
    {"ControlBeforeAnEscapeAfterTheString", "\x1b]0;t\x1b\r\n" "7a\x1b" "8b", {"", "b"}},
    {"CancelAfterTheEscapeStillDropsTheString", "\x1b]0;t\x1b\x18\\after", {"\\after"}},
    // A status request (DECRQSS) for a setting libvterm does not know: it
    // formatted its answer with a length where the text belongs (a crash
    // under the sanitizers, undefined anywhere). The request is dropped.
    {"StatusRequestForAnUnknownSetting", "one\x1bP$qx\x1b\\\r\ntwo", {"one", "two"}},
    {"StatusRequestEndedByABell", "\x1bP$qzz\x07" "after", {"after"}},
    {"StatusRequestWithAControlInside", "\x1bP$\nq\xc3\x1b\n\\\rtwo", {"", "", "two"}},
    {"StatusRequestOfTwoSettings", "\x1bP$qmm\x1b\\after", {"after"}},
    // libvterm takes a DCS cut between calls for other text than was sent (a
    // piece that ends a call is lost): "ab" then "$qx" was "$qx" to it.
    {"DeviceControlStringBeforeAStatusRequest", "\x1bPab$qx\x1b\\after", {"after"}},
    {"DeviceControlStringWithParametersAndAControl", "two\x1bP;$q\xc3\x1b\n\\\rthree", {"two", "three"}},
    {"StatusRequestsLibvtermAnswers", "\x1bP$qm\x1b\\\x1bP$q q\x1b\\\x1bP$q\"q\x1b\\\x1bP$qr\x07\x1bP$q\x1b\\after", {"after"}},
};

class SequenceLibvtermCannotTake : public ::testing::TestWithParam<HazardCase> {};

// Writes bytes as a read from the child leaves them: in a buffer of their
// own size with no NUL after them, so a read past their end is seen.
void WriteAlone(VtermScreen& s, std::string_view bytes) {
  const std::vector<char> alone(bytes.begin(), bytes.end());
  s.Write(std::string_view(alone.data(), alone.size()));
}

TEST_P(SequenceLibvtermCannotTake, IsDroppedAndWhatFollowsShows) {
  const HazardCase& c = GetParam();
  for (bool direct : {true, false}) {
    // Cut at every place: the faults lie where one write ends and the next begins.
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      VtermScreen s(80, 25);
      s.PutPlainTextItself(direct);
      if (cut > 0) WriteAlone(s, std::string_view(c.bytes).substr(0, cut));
      WriteAlone(s, std::string_view(c.bytes).substr(cut));
      for (size_t row = 0; row < c.rows.size(); ++row) {
        EXPECT_EQ(s.RowText(int(row)), c.rows[row]) << "row " << row << ", cut at " << cut;
      }
    }
  }
}

// The program that asked for a setting's state is told the request is not
// valid, as a terminal answers one it does not know; a known one is answered.
TEST(StatusRequest, AnUnknownSettingIsAnsweredAsNotValid) {
  VtermScreen s(80, 25);
  s.Write("\x1bP$qx\x1b\\");
  EXPECT_EQ(s.TakeToChild(), "\x1bP0$r\x1b\\");
  s.Write("\x1bP$qm\x1b\\");
  EXPECT_EQ(s.TakeToChild(), "\x1bP1$rm\x1b\\");
  // One cut in pieces cannot be handed to libvterm whole.
  s.Write("\x1bP$q");
  s.Write("m\x1b\\");
  EXPECT_EQ(s.TakeToChild(), "\x1bP0$r\x1b\\");
}

TEST(OverlongCsi, ExactlySixteenParametersStillSetThePen) {
  VtermScreen s(80, 25);
  s.Write("\x1b[" + Separators(15) + "31mred");
  EXPECT_EQ(s.Pen().fore, Colour::Palette(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceLibvtermCannotTake, ::testing::ValuesIn(kHazards),
                         [](const ::testing::TestParamInfo<HazardCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qv::platform
