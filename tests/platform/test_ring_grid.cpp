// The screen underneath against libvterm's own screen layer: the same bytes
// into both must leave equal cells (characters, widths, colours, attributes)
// and the cursor in the same place. And the ring itself: scrolls move rows,
// never lose or double one.
#include <gtest/gtest.h>

#include <vterm.h>

#include <array>
#include <functional>
#include <random>
#include <string>

#include "platform/host/ring_grid.h"
#include "platform/host/vterm_screen.h"
#include "platform/virtual_terminal.h"

namespace qv::platform {
namespace {

// libvterm's screen layer, the reference. Two known differences, where the
// grid follows real terminals (xterm, tmux): libvterm 0.1.4 gives an erased
// cell the pen's every attribute, where they keep only its background, so
// erased cells are compared by their background (and the right half of a
// wide glyph, which keeps what its cell had, by being a right half); and a
// glyph written over half of a wide one leaves the other half as it was,
// where they blank it, so such a half is compared by being a blank.
class ReferenceScreen {
 public:
  // The alternate screen is switched on here, so the streams holding CSI ?1049h have a second
  // screen to leave the main one for; without it they would draw over the text they are meant to
  // bring back.
  ReferenceScreen(int cols, int rows) : vt_(cols, rows, true), cols_(cols), rows_(rows) {}
  void Write(const std::string& s) { vt_.Feed(s); }
  // The size is kept here as well as in the terminal because Erased and Cells loop and index by
  // it; changing one without the other would read cells outside the screen or miss the new ones.
  void Resize(int cols, int rows) {
    vt_.Resize(cols, rows);
    cols_ = cols;
    rows_ = rows;
  }

  static Colour ColourOf(const VTermColor& c) {
    // The default test has to come first: libvterm marks a default colour with flag bits beside
    // the indexed or RGB type, so such a colour would otherwise pass for a concrete one and differ
    // from the grid's plain Colour{}.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return Colour{};
    if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::Palette(c.indexed.idx);
    return Colour{Colour::Rgb, 0, c.rgb.red, c.rgb.green, c.rgb.blue};
  }
  // Cells the program erased (never written since).
  std::vector<bool> Erased() const {
    // Row-major, the same index that SameCells uses: at 80 columns the cell at column 5 of row 2
    // is 2 * 80 + 5 = 165.
    std::vector<bool> erased(size_t(cols_) * size_t(rows_));
    for (int row = 0; row < rows_; ++row) {
      // Zero means no character at all. A space the program wrote is 0x20 and the right half of a
      // wide glyph is 0xFFFFFFFF, so neither counts as erased.
      for (int col = 0; col < cols_; ++col) erased[size_t(row) * size_t(cols_) + size_t(col)] = vt_.CellAt(col, row).chars[0] == 0;
    }
    return erased;
  }
  Grid Cells() const {
    Grid g;
    g.Resize(cols_, rows_);
    for (int row = 0; row < rows_; ++row) {
      for (int col = 0; col < cols_; ++col) {
        const VTermScreenCell c = vt_.CellAt(col, row);
        DisplayCell& d = g.At(col, row);
        // libvterm puts this value in the cell to the right of a wide glyph. It becomes character
        // 0 with width 0, so a wide glyph at column 0 gives width 2 there and width 0 at column 1.
        if (c.chars[0] == 0xFFFFFFFF) {
          d.ch = 0;
          d.width = 0;
        } else {
          // An erased cell turns into a space here and can no longer be told from a written one,
          // which is why Erased is handed to SameCells separately. Only the first code point of a
          // cell is compared.
          d.ch = c.chars[0] ? c.chars[0] : U' ';
          d.width = uint8_t(c.width == 2 ? 2 : 1);
        }
        d.style.fore = ColourOf(c.fg);
        d.style.back = ColourOf(c.bg);
        d.style.bold = c.attrs.bold;
        // libvterm keeps a kind of underline (single, double, curly), while the grid's flag is
        // compared as on or off, so each kind counts as on.
        d.style.underline = c.attrs.underline != 0;
        d.style.italic = c.attrs.italic;
        d.style.blink = c.attrs.blink;
        d.style.reverse = c.attrs.reverse;
      }
    }
    return g;
  }
  VTermPos CursorPos() const { return vt_.Cursor(); }

 private:
  testing::VirtualTerminal vt_;
  int cols_, rows_;
};

std::string Describe(const DisplayCell& c) {
  std::string s = "U+" + std::to_string(uint32_t(c.ch)) + " w" + std::to_string(c.width);
  s += " fg" + std::to_string(c.style.fore.kind) + ":" + std::to_string(c.style.fore.index);
  s += " bg" + std::to_string(c.style.back.kind) + ":" + std::to_string(c.style.back.index);
  if (c.style.bold) s += " bold";
  if (c.style.underline) s += " ul";
  if (c.style.reverse) s += " rev";
  return s;
}

// Every cell equal, or the first that differs.
::testing::AssertionResult SameCells(const Grid& want, const std::vector<bool>& erased, const Grid& got) {
  if (want.cols != got.cols || want.rows != got.rows) {
    return ::testing::AssertionFailure() << "size " << got.cols << "x" << got.rows << ", want " << want.cols << "x"
                                         << want.rows;
  }
  for (int row = 0; row < want.rows; ++row) {
    for (int col = 0; col < want.cols; ++col) {
      const DisplayCell& w = want.At(col, row);
      const DisplayCell& g = got.At(col, row);
      // (libvterm shows a wide glyph whose right half went as one column wide.)
      const bool brokenHalf = (w.width == 2 && (col + 1 >= want.cols || want.At(col + 1, row).width != 0)) ||
                              (w.width == 0 && (col == 0 || want.At(col - 1, row).width != 2)) ||
                              (w.width == 1 && w.ch >= 0x1100 && g.ch == U' ');
      const bool same = brokenHalf ? g.ch == U' ' && g.width == 1 && g.style == Style{}
                        : erased[size_t(row) * size_t(want.cols) + size_t(col)]
                            ? g.ch == U' ' && g.width == 1 && g.style.back == w.style.back
                        : w.width == 0   ? g.width == 0 && g.ch == 0  // a right half is drawn with its left
                                         : w == g;
      if (!same) {
        return ::testing::AssertionFailure() << "cell (" << col << "," << row << "): " << Describe(got.At(col, row))
                                             << ", libvterm's screen has " << Describe(want.At(col, row));
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The name becomes the end of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct StreamCase {
  const char* name;
  std::string bytes;
};

// GoogleTest finds this by argument lookup and uses it when it shows the parameter, so a failure
// names the case instead of dumping its escape sequences.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

std::string Lines(int n, const char* colour = "") {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(colour) + "line " + std::to_string(i) + " of text\x1b[m\r\n";
  return s;
}

const StreamCase kStreams[] = {
    {"PlainLinesScrollPastTheBottom", Lines(100)},
    {"ColouredLinesScrollWithTheirColours", Lines(60, "\x1b[1;31;44m")},
    {"EraseTakesThePensBackground", "\x1b[43mab\x1b[K\r\n\x1b[42m\x1b[2J\x1b[5;5Hx\x1b[1K\x1b[45m\x1b[3X\x1b[m"},
    {"ScrollRegionScrollsOnlyItsRows", "top\x1b[24;1Hbottom\x1b[5;10r\x1b[10;1H" + Lines(12) + "\x1b[5;1H\x1bM\x1bMup"},
    {"ScrollUpAndDownByCount", Lines(25) + "\x1b[3S\x1b[2T\x1b[41m\x1b[4S\x1b[m"},
    {"InsertAndDeleteLines", Lines(20) + "\x1b[5;1H\x1b[3L\x1b[10;1H\x1b[2M\x1b[44m\x1b[L\x1b[m"},
    {"InsertAndDeleteCharacters", "abcdefghij\x1b[1;3H\x1b[2@XY\x1b[1;8H\x1b[3P\r\n0123456789\x1b[2;1H\x1b[4P"},
    {"WideGlyphs", "\xe4\xb8\xad\xe6\x96\x87 wide\r\n\x1b[4;79H\xe4\xb8\xad"},
    {"AlternateScreenKeepsTheMainOne", Lines(10) + "\x1b[?1049h\x1b[44mfull screen\x1b[3;3Hthing\x1b[?1049l more"},
    {"ColoursOfEveryKind", "\x1b[38;5;200mA\x1b[48;5;17mB\x1b[38;2;10;20;30mC\x1b[91;102mD\x1b[39;49mE\x1b[7;4;3;5mF"},
    {"TabsBackspacesAndWrapAtTheMargin", "a\tb\tc\x08\x08X\r\n" + std::string(85, 'w') + "\r\n\x1b[?7l" +
                                             std::string(85, 'n')},
    {"SideMarginsScrollByMoves", Lines(10) + "\x1b[?69h\x1b[10;40s\x1b[2;8r\x1b[8;10H\n\n\n\x1b[2;10H\x1b[2@\x1b[s"},
    {"ReverseScreenAndReset", "abc\x1b[?5hdef\r\n\x1b[?5l\x1b" "c" "after reset"},
};

class GridAgainstScreenLayer : public ::testing::TestWithParam<StreamCase> {};

TEST_P(GridAgainstScreenLayer, SameCellsAndCursor) {
  ReferenceScreen want(80, 25);
  VtermScreen got(80, 25);
  want.Write(GetParam().bytes);
  got.Write(GetParam().bytes);
  Grid cells;
  got.Fill(cells);
  EXPECT_TRUE(SameCells(want.Cells(), want.Erased(), cells));
  EXPECT_EQ(got.Cursor().col, want.CursorPos().col);
  EXPECT_EQ(got.Cursor().row, want.CursorPos().row);
}

TEST_P(GridAgainstScreenLayer, SameCellsFedAByteAtATime) {
  ReferenceScreen want(80, 25);
  VtermScreen got(80, 25);
  want.Write(GetParam().bytes);
  // This cuts escape sequences and UTF-8 characters apart between calls, so the screen must carry
  // a half-read one over to the next Write. The reference still gets the stream whole.
  for (char c : GetParam().bytes) got.Write(std::string_view(&c, 1));
  Grid cells;
  got.Fill(cells);
  EXPECT_TRUE(SameCells(want.Cells(), want.Erased(), cells));
}

INSTANTIATE_TEST_SUITE_P(Streams, GridAgainstScreenLayer, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

// Random output made of the pieces programs write most, from a fixed seed.
std::string RandomOutput(uint32_t seed, size_t pieces) {
  static const char* kPieces[] = {
      "word ", "\r\n", "\n", "\r", "\x1b[31m", "\x1b[1;44m", "\x1b[m", "\x1b[K", "\x1b[2K", "\x1b[J", "\x1b[H",
      "\x1b[5;20H", "\x1b[3;18r", "\x1b[r", "\x1bM", "\x1b[2L", "\x1b[3M", "\x1b[4@", "\x1b[2P", "\x1b[5X", "\t",
      "\xe4\xb8\xad", "\xc3\xa9", "\x1b[2S", "\x1b[T", "\x1b[?1049h", "\x1b[?1049l", "\x1b[38;5;123m", "\x08",
      "\x1b[10G", "\x1b[A", "\x1b[B", "\x1b[7m", "\x1b[48;2;1;2;3m", "\x1b[?7l", "\x1b[?7h", "\x1b" "7", "\x1b" "8",
  };
  // The generator's numbers are fixed by the C++ standard but the distribution's are not, so a
  // seed repeats the same bytes only with the same standard library.
  std::mt19937 rng(seed);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::string s;
  for (size_t i = 0; i < pieces; ++i) s += kPieces[pick(rng)];
  return s;
}

TEST(GridAgainstScreenLayerRandom, SameCellsAtSeveralSizes) {
  // At 40 by 10 some pieces reach past the screen, such as the scroll region of rows 3 to 18, and
  // both sides must treat them alike.
  const std::pair<int, int> kSizes[] = {{80, 25}, {120, 40}, {40, 10}};
  for (auto [cols, rows] : kSizes) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      ReferenceScreen want(cols, rows);
      VtermScreen got(cols, rows);
      const std::string bytes = RandomOutput(seed, 3000);
      want.Write(bytes);
      got.Write(bytes);
      Grid cells;
      got.Fill(cells);
      // The first mismatch ends the test, and the size and seed printed are enough to build the
      // same stream again.
      ASSERT_TRUE(SameCells(want.Cells(), want.Erased(), cells)) << cols << "x" << rows << " seed " << seed;
    }
  }
}

TEST(GridAgainstScreenLayerRandom, SameCellsAfterGrowingAndShrinking) {
  ReferenceScreen want(80, 25);
  VtermScreen got(80, 25);
  const std::string bytes = Lines(30) + "\x1b[10;1Hmiddle";
  want.Write(bytes);
  got.Write(bytes);
  want.Resize(100, 30);
  got.Resize(100, 30);
  Grid cells;
  got.Fill(cells);
  EXPECT_TRUE(SameCells(want.Cells(), want.Erased(), cells));
  // Row 30 exists only since the resize, so this writes into the added rows. The same Grid is then
  // filled again without being cleared, so Fill must replace what the first call left.
  want.Write("\x1b[30;1Hlast row");
  got.Write("\x1b[30;1Hlast row");
  got.Fill(cells);
  EXPECT_TRUE(SameCells(want.Cells(), want.Erased(), cells));
}

// --- named cases the random streams rarely make ----------------------------------

// What the comparison above cannot see (erased cells' attributes, a shrink,
// the cursor shape asked, the damage reported, a reversed screen), each from
// a stream that makes it, checked on the screen underneath itself.
struct NamedCase {
  const char* name;
  std::string bytes;
  std::function<void(VtermScreen&)> then;  // after the bytes: a resize, say
  std::function<void(const VtermScreen&, const Grid&)> check;
};
void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.name; }

const NamedCase kNamedCases[] = {
    // (The background alone, as terminals keep an erased cell.)
    {"AnErasedCellTakesThePensBackgroundOnly", "\x1b[1;3;4;5;7;32;41m\x1b[2J", nullptr,
     [](const VtermScreen&, const Grid& g) {
       Style want;
       want.back = Colour::Palette(1);
       EXPECT_EQ(g.At(5, 5).ch, U' ');
       EXPECT_TRUE(g.At(5, 5).erased);
       EXPECT_TRUE(g.At(5, 5).style == want) << Describe(g.At(5, 5));
     }},
    {"ShrinkingBelowTheCursorKeepsTheRowsNearIt", Lines(24), [](VtermScreen& s) { s.Resize(80, 10); },
     [](const VtermScreen& s, const Grid&) {
       // The cursor stood on row 24; the ten rows up to it stay.
       EXPECT_EQ(s.RowText(0), "line 15 of text");
       EXPECT_EQ(s.RowText(8), "line 23 of text");
       EXPECT_EQ(s.Cursor().row, 9);
     }},
    {"ShrinkingTheAlternateScreenKeepsItsRowsNearTheCursor", "\x1b[?1049h" + Lines(24),
     [](VtermScreen& s) { s.Resize(80, 10); },
     [](const VtermScreen& s, const Grid&) {
       EXPECT_TRUE(s.AltScreen());
       EXPECT_EQ(s.RowText(0), "line 15 of text");
     }},
    {"UnderlineCursorAskedSteady", "\x1b[4 q", nullptr,
     [](const VtermScreen& s, const Grid&) {
       EXPECT_EQ(s.CursorStyleAsked(), 4);
       EXPECT_EQ(s.Cursor().style, kCursorUnderline);
     }},
    {"BarCursorAskedSteady", "\x1b[6 q", nullptr,
     [](const VtermScreen& s, const Grid&) {
       EXPECT_EQ(s.CursorStyleAsked(), 6);
       EXPECT_EQ(s.Cursor().style, kCursorBlock);
     }},
    {"BlockCursorAskedBlinking", "\x1b[1 q", nullptr,
     [](const VtermScreen& s, const Grid&) { EXPECT_EQ(s.CursorStyleAsked(), 1); }},
    {"BlinkAloneChangesTheShapeAsked", "\x1b[4 q\x1b[?12h", nullptr,
     [](const VtermScreen& s, const Grid&) { EXPECT_EQ(s.CursorStyleAsked(), 3); }},
    {"AReversedScreenShowsEveryCellReversed", "abc\x1b[?5h", nullptr,
     [](const VtermScreen&, const Grid& g) {
       EXPECT_TRUE(g.At(0, 0).style.reverse);
       EXPECT_TRUE(g.At(40, 20).style.reverse);
     }},
};

class ScreenUnderneathCases : public ::testing::TestWithParam<NamedCase> {};

TEST_P(ScreenUnderneathCases, ShowWhatTheProgramAskedFor) {
  const NamedCase& c = GetParam();
  VtermScreen s(80, 25);
  s.Write(c.bytes);
  if (c.then) c.then(s);
  Grid g;
  s.Fill(g);
  c.check(s, g);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenUnderneathCases, ::testing::ValuesIn(kNamedCases),
                         [](const ::testing::TestParamInfo<NamedCase>& i) { return std::string(i.param.name); });

// The damage goes out as rectangles: rows with one span as one, a scroll of
// the whole screen as the whole screen, and a bell as a bell.
TEST(ScreenUnderneathDamage, RowsOfOneSpanGoOutTogetherAndAScrollAsTheScreen) {
  VtermScreen s(80, 25);
  std::vector<std::array<int, 4>> damage;
  s.OnDamage([&](int c, int r, int w, int h) { damage.push_back({c, r, w, h}); });
  int bells = 0;
  s.OnBell([&] { ++bells; });
  s.Write("\x1b[3;5Hab\x1b[4;5Hcd\x1b[5;5Hef\x07");
  EXPECT_EQ(damage, (std::vector<std::array<int, 4>>{{4, 2, 2, 3}}));
  EXPECT_EQ(bells, 1);
  damage.clear();
  s.Write("\x1b[25;1H\n");
  EXPECT_EQ(damage, (std::vector<std::array<int, 4>>{{0, 0, 80, 25}}));
}

// --- the ring ----------------------------------------------------------------

DisplayCell Mark(int n) { return DisplayCell{char32_t('A' + n), 1, {}}; }

RingGrid Numbered(int rows) {
  RingGrid g(3, rows, DisplayCell{});
  for (int r = 0; r < rows; ++r) g.At(0, r) = Mark(r);
  return g;
}

// Rows are read in screen order through At, however far the ring has turned. The cast to char
// suits only ASCII marks and blanks.
std::string Column0(const RingGrid& g) {
  std::string s;
  for (int r = 0; r < g.Rows(); ++r) s += char(g.At(0, r).ch);
  return s;
}

// Where libvterm's screen keeps what is left of a wide glyph written over,
// terminals blank it: the grid shows what they show.
TEST(GridWideGlyphs, AHalfWrittenOverLeavesTheOtherHalfBlank) {
  struct Case {
    const char* bytes;
    const char* row;  // the first row's text
  };
  const Case cases[] = {
      {"\xe4\xb8\xad\xe6\x96\x87\x1b[1;2Hx", " x\xe6\x96\x87"},           // the right half
      {"\xe4\xb8\xad\xe6\x96\x87\x1b[1;3Hy", "\xe4\xb8\xady"},              // the left half
      {"\xe4\xb8\xad\xe6\x96\x87\x1b[1;2H\xf0\x9f\x98\x80", " \xf0\x9f\x98\x80"},  // a wide glyph across both
      {"\x1b[1;2H\xe4\xb8\xad\x1b[1;3Habcdefghij", "  abcdefghij"},       // a run of plain text
  };
  for (const Case& c : cases) {
    VtermScreen s(80, 25);
    s.Write(c.bytes);
    EXPECT_EQ(s.RowText(0), c.row) << c.bytes;
    Grid g;
    s.Fill(g);
    for (int col = 0; col < 80; ++col) {
      const DisplayCell& d = g.At(col, 0);
      const bool whole = d.width == 1 || (d.width == 2 && g.At(col + 1, 0).width == 0) ||
                         (d.width == 0 && col > 0 && g.At(col - 1, 0).width == 2);
      EXPECT_TRUE(whole) << c.bytes << ": a broken half at column " << col;
    }
  }
}

TEST(RingGrid, ScrollsMoveRowsAndBlankTheOnesLeft) {
  struct Case {
    int top, bottom, n;
    const char* after;
  };
  // The bottom is exclusive, a positive count moves rows up and a negative one down. With {1, 5,
  // -2}, rows 1 to 4 hold BCDE and become two blanks and BC, while A and F stay: "A  BCF". A count
  // larger than the region, as in {2, 4, 5}, blanks just the region.
  const Case kCases[] = {
      {0, 6, 1, "BCDEF "},  {0, 6, 2, "CDEF  "},  {0, 6, -1, " ABCDE"}, {1, 5, 1, "ACDE F"},
      {1, 5, -2, "A  BCF"}, {2, 4, 5, "AB  EF"},  {0, 6, 6, "      "}, {0, 6, 0, "ABCDEF"},
  };
  for (const Case& c : kCases) {
    RingGrid g = Numbered(6);
    g.ScrollRows(c.top, c.bottom, c.n, DisplayCell{});
    EXPECT_EQ(Column0(g), c.after) << c.top << ".." << c.bottom << " by " << c.n;
  }
}

TEST(RingGrid, ManyWholeScreenScrollsKeepEveryRowInOrder) {
  RingGrid g(2, 7, DisplayCell{});
  // Each new bottom row gets the next number; after any number of turns the
  // screen holds the last seven, in order.
  for (int i = 0; i < 1000; ++i) {
    // The scroll comes before the write, so the number lands in the row just blanked. 1000 is not
    // a multiple of 7, so single-row turns do not end where they began.
    g.ScrollRows(0, 7, 1, DisplayCell{});
    g.At(0, 6) = DisplayCell{char32_t(i), 1, {}};
  }
  // The last number written is 999, so seven rows hold 993 to 999.
  for (int r = 0; r < 7; ++r) EXPECT_EQ(int(g.At(0, r).ch), 993 + r);
  // A region scroll inside a turned ring.
  g.ScrollRows(2, 5, 1, DisplayCell{});
  // Rows 2 to 4 held 995, 996 and 997; one scroll up leaves 996, 997 and a blank, and row 5,
  // outside the region, keeps 998.
  EXPECT_EQ(int(g.At(0, 2).ch), 996);
  EXPECT_EQ(int(g.At(0, 4).ch), ' ');
  EXPECT_EQ(int(g.At(0, 5).ch), 998);
}

// Rows wide enough to be blanked by a copy of a blank row: each blank is the
// one asked for, whichever came before it, at the size the grid has now, and
// only the cells asked for.
TEST(RingGrid, WideRowsTakeTheBlankAskedForEachTime) {
  DisplayCell red, blue, mark{U'x', 1, {}};
  red.style.back = Colour::Palette(1);
  blue.style.back = Colour::Palette(4);
  blue.erased = true;
  RingGrid g(40, 3, mark);
  auto rowIs = [&](int row, int from, int to, const DisplayCell& want) {
    for (int col = from; col < to; ++col) {
      if (!(g.At(col, row) == want)) return ::testing::AssertionFailure() << "row " << row << " col " << col;
    }
    return ::testing::AssertionSuccess();
  };
  g.ScrollRows(0, 3, 1, red);
  EXPECT_TRUE(rowIs(2, 0, 40, red));
  g.ScrollRows(0, 3, 1, blue);
  EXPECT_TRUE(rowIs(1, 0, 40, red));
  EXPECT_TRUE(rowIs(2, 0, 40, blue));
  g.Blank(5, 0, 20, red);
  EXPECT_TRUE(rowIs(0, 0, 5, mark));
  EXPECT_TRUE(rowIs(0, 5, 25, red));
  EXPECT_TRUE(rowIs(0, 25, 40, mark));
  g.Resize(70, 3, mark);
  g.ScrollRows(0, 3, 1, red);
  EXPECT_TRUE(rowIs(2, 0, 70, red));
  g.Resize(20, 3, mark);
  g.Blank(0, 1, 20, blue);
  EXPECT_TRUE(rowIs(1, 0, 20, blue));
  EXPECT_TRUE(rowIs(2, 0, 20, red));
}

TEST(RingGrid, ResizeKeepsTheTopLeftCorner) {
  RingGrid g = Numbered(4);
  g.ScrollRows(0, 4, 1, DisplayCell{});  // turned: B C D _
  // Taller than needed by one blank row and narrower by two columns: the last row goes, and
  // columns 3 and 4 come in filled with the blank. Copying storage order instead of screen order
  // would show up as a wrong first letter.
  g.Resize(5, 3, DisplayCell{});
  EXPECT_EQ(Column0(g), "BCD");
  EXPECT_EQ(g.Cols(), 5);
  Grid out;
  g.CopyTo(out);
  EXPECT_EQ(out.At(0, 0).ch, U'B');
  EXPECT_EQ(out.At(4, 2).ch, U' ');
}

}  // namespace
}  // namespace qv::platform
