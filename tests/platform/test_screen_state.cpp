// What the screen underneath keeps of the program's screen beyond glyphs and
// colours, so that a redraw puts it back as the terminal had it: erased
// cells apart from written ones, the attributes libvterm does not keep, a
// wrap waiting at the right margin, the parts that join a glyph, the
// line-drawing set a glyph was written in; and the renderer drawing each of
// them back so.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/cells/clusters.h"
#include "platform/host/vterm_screen.h"
#include "platform/terminal/renderer.h"
#include "platform/virtual_terminal.h"

namespace qv::platform {
namespace {

Grid Cells(const VtermScreen& s) {
  Grid g;
  s.Fill(g);
  return g;
}

// Where the cursor stands after each case's bytes, written to a fresh screen.
struct CursorCase {
  const char* bytes;
  int col, row;
};
void ExpectCursors(std::initializer_list<CursorCase> cases) {
  for (const CursorCase& c : cases) {
    VtermScreen s(80, 25);
    s.Write(c.bytes);
    EXPECT_EQ(s.Cursor().col, c.col) << c.bytes;
    EXPECT_EQ(s.Cursor().row, c.row) << c.bytes;
  }
}

TEST(ScreenState, ErasedCellsAreKeptApartFromWrittenSpacesWithTheirBackgroundOnly) {
  VtermScreen s(80, 25);
  s.Write("\x1b[31;44;4mab  \x1b[K\r\n\x1b[3X");
  const Grid g = Cells(s);
  EXPECT_FALSE(g.At(2, 0).erased) << "a space written";
  EXPECT_TRUE(g.At(4, 0).erased);
  EXPECT_EQ(g.At(4, 0).style.back, Colour::Palette(4));
  EXPECT_EQ(g.At(4, 0).style.fore, Colour{}) << "the pen's other parts are not the erased cell's";
  EXPECT_FALSE(g.At(4, 0).style.underline);
  EXPECT_TRUE(g.At(0, 1).erased);
  EXPECT_TRUE(g.At(70, 10).erased) << "never written";
}

// The attributes libvterm 0.1.4 does not keep, read from the SGR itself.
TEST(ScreenState, FaintAndConcealFollowTheSgrParameters) {
  struct Case {
    const char* bytes;
    bool faint, conceal;
  };
  const Case cases[] = {
      {"\x1b[2mx", true, false},
      {"\x1b[8mx", false, true},
      {"\x1b[2;8m\x1b[22mx", false, true},
      {"\x1b[2;8m\x1b[28mx", true, false},
      {"\x1b[2;8m\x1b[mx", false, false},
      {"\x1b[38;5;2mx", false, false},       // a colour's index, not faint
      {"\x1b[48;2;8;2;8mx", false, false},   // a colour's parts
      {"\x1b[38:5:2;2mx", true, false},      // sub-parameters, then faint
      {"\x1b[38;22;2mx", true, false},       // a colour of no known form: attributes follow
      {"\x1b[2m\x1b" "cx", false, false},    // a reset
  };
  for (const Case& c : cases) {
    VtermScreen s(80, 25);
    s.Write(c.bytes);
    const Grid g = Cells(s);
    const Style& st = g.At(0, 0).style;
    EXPECT_EQ(st.faint, c.faint) << c.bytes;
    EXPECT_EQ(st.conceal, c.conceal) << c.bytes;
  }
  VtermScreen s(80, 25);
  s.Write("\x1b[9mx");
  EXPECT_TRUE(Cells(s).At(0, 0).style.strike);
}

TEST(ScreenState, AWrapWaitsAfterAGlyphInTheLastColumnUntilTheCursorMoves) {
  struct Case {
    std::string bytes;
    bool pending;
  };
  const std::string row(80, 'A');
  const Case cases[] = {
      {row, true},
      {std::string(78, 'A') + "\xe4\xb8\xad", true},  // a wide glyph in the last two columns
      {row + "\x1b[31m", true},                       // the pen is no move
      {row + "\r", false},
      {row + "\x1b[1;1H", false},
      // Any move ends it, down or back as well (tmux alone keeps it over a
      // line feed or a move up or down).
      {row + "\n", false},
      {row + "\x1b[5d", false},
      {row + "\b", false},
      // A move to where the cursor already is ends it too (libvterm tells no move).
      {row + "\x1b[1;80H", false},
      {row + "\x1b[1;80f", false},
      {row + "\x1b[80G", false},
      {row + "\x1b[80`", false},
      {row + "\x1b[C", false},
      {row + "\x1b[a", false},
      {row + "\x1b[1d", false},
      {row + "\x1b[e", false},
      {std::string(78, 'A') + "\xe4\xb8\xad\x1b[1;79H", false},
      {row + "B", false},                             // wrapped
      {std::string(79, 'A'), false},
      {"\x1b[?7l" + row, false},                      // no wrap without autowrap
      {"\x1b[?7l\x1b[?7h" + row, true},
  };
  for (const Case& c : cases) {
    VtermScreen s(80, 25);
    s.Write(c.bytes);
    EXPECT_EQ(s.WrapPending(), c.pending) << c.bytes;
  }
}

// CUU, CUD, CNL and CPL stop at the scroll region's margins, from inside it
// or from the side they move away from, in origin mode or not (libvterm
// holds the cursor to the region only in origin mode).
TEST(ScreenState, TheCursorMovedUpOrDownStopsAtTheScrollRegionsMargins) {
  ExpectCursors({
      {"\x1b[9;11r\x1b[11;60H\x1b[1B", 59, 10},  // at the bottom margin
      {"\x1b[9;11r\x1b[5;1H\x1b[20B", 0, 10},    // from above the region
      {"\x1b[9;11r\x1b[13;1H\x1b[20B", 0, 24},   // below it: to the screen's end
      {"\x1b[9;11r\x1b[9;1H\x1b[3A", 0, 8},      // at the top margin
      {"\x1b[9;11r\x1b[14;1H\x1b[30A", 0, 8},    // from below the region
      {"\x1b[9;11r\x1b[5;1H\x1b[30A", 0, 0},     // above it
      {"\x1b[9;11r\x1b[10;5H\x1b[5E", 0, 10},    // CNL
      {"\x1b[9;11r\x1b[10;5H\x1b[5F", 0, 8},     // CPL
      {"\x1b[9;11r\x1b[10;5H\x1b[B", 4, 10},     // a count left out is one
      {"\x1b[9;11r\x1b[r\x1b[10;1H\x1b[30B", 0, 24},
      {"\x1b[9;11r\x1b[?6h\x1b[30B", 0, 10},     // origin mode
      {"\x1b[9;11r\x1b" "c\x1b[30B", 0, 24},     // a reset ends the region
      {"\x1b[9;11r\x1b[11;9r\x1b[10;1H\x1b[30B", 0, 10},  // an invalid region is ignored
  });
  VtermScreen s(80, 25);
  s.Write("\x1b[9;11r\x1b[11;79Hab\x1b[B");
  EXPECT_FALSE(s.WrapPending()) << "the move that stays where it is ends the wait to wrap";
  s.Write("c");
  EXPECT_EQ(s.RowText(10), std::string(78, ' ') + "ac");
}

// A region of less than two rows, as terminals hold it to the screen, is
// ignored: the region before it stays, and the cursor too (libvterm took it
// for the whole screen and sent the cursor home).
TEST(ScreenState, AnInvalidScrollRegionIsIgnored) {
  for (const char* region : {"11;9", "5;5", "30;40", "25", "6;0", "0;1"}) {
    VtermScreen s(80, 25);
    s.Write("\x1b[9;11r\x1b[15;5H\x1b[" + std::string(region) + "r");
    EXPECT_EQ(s.Cursor().col, 4) << region;
    EXPECT_EQ(s.Cursor().row, 14) << region;
    EXPECT_EQ(s.RegionTop(), 8) << region;
    // A line feed at the old region's bottom scrolls that region only.
    s.Write("\x1b[9;1Htop\x1b[11;1H\nx\x1b[25;1Hlast");
    EXPECT_EQ(s.RowText(7), "") << region;
    EXPECT_EQ(s.RowText(10), "x") << region;
    EXPECT_EQ(s.RowText(8), "") << region << ": the region's top row scrolled away";
    EXPECT_EQ(s.RowText(24), "last") << region;
  }
  // A wrap waiting stays (nothing moved), and valid regions are still taken.
  VtermScreen s(80, 25);
  s.Write("\x1b[1;80HA\x1b[3;2r");
  EXPECT_TRUE(s.WrapPending());
  s.Write("\x1b[3;40r");
  EXPECT_EQ(s.RegionTop(), 2);
  EXPECT_EQ(s.Cursor().row, 0) << "a valid region sends the cursor home";
}

// A wide glyph in the last two columns waits to wrap with the cursor beyond
// it, as terminals hold it: a tab forward there goes nowhere, and the next
// glyph starts the next row.
TEST(ScreenState, ATabAfterAWideGlyphWaitingToWrapLeavesTheWaitAsItIs) {
  const std::string wide = "\xe6\x96\x87";  // U+6587, two columns
  for (const std::string tab : {"\t", "\t\t", "\x1b[I", "\x1b[3I", "\x1b[1m\t", "\xcc\x81\t", "\t\x1b[1m\t"}) {
    for (const bool own : {true, false}) {
      VtermScreen s(80, 25);
      s.PutPlainTextItself(own);
      s.Write("\x1b[7;79H" + wide);
      s.Write(tab);
      EXPECT_TRUE(s.WrapPending()) << tab;
      s.Write("q");
      const bool mark = tab.find("\xcc\x81") != std::string::npos;  // (joins the glyph)
      EXPECT_EQ(s.RowText(6), std::string(78, ' ') + wide + (mark ? "\xcc\x81" : "")) << tab;
      EXPECT_EQ(s.RowText(7), "q") << tab;
    }
  }
  // Anywhere else a tab goes on to the next stop.
  VtermScreen s(80, 25);
  s.Write("\x1b[7;10H" + wide + "\tq\x1b[8;80Hx\tr");
  EXPECT_EQ(s.RowText(6), std::string(9, ' ') + wide + "     q");
  EXPECT_EQ(s.RowText(7), std::string(79, ' ') + "x");
  EXPECT_EQ(s.RowText(8), "r") << "a narrow glyph in the last column waits to wrap over a tab too";
}

// Without autowrap, a wide glyph in the last two columns leaves the cursor
// in the last one, where the next glyph goes over its right half; one with
// only the last column left is not written.
TEST(ScreenState, WithoutAutowrapAWideGlyphAtTheMarginLeavesTheCursorInTheLastColumn) {
  ExpectCursors({
      {"\x1b[?7l\x1b[1;79H\xe4\xb8\xad", 79, 0},
      {"\x1b[?7l\x1b[1;77H\xe4\xb8\xad", 78, 0},  // short of the margin
      {"\x1b[?7l\x1b[?7h\x1b[1;79H\xe4\xb8\xad", 78, 0},  // autowrap: on it, the wrap waiting
      {"\x1b[?7l\x1b[1;80H\xe4\xb8\xad", 79, 0},  // no room in the last column: not written
  });
  {
    VtermScreen s(80, 25);
    s.Write("\x1b[?7l\x1b[1;80H\xe4\xb8\xadx");
    EXPECT_EQ(s.RowText(0), std::string(79, ' ') + "x");
    EXPECT_EQ(s.RowText(1), "") << "no wrap";
  }
  VtermScreen s(80, 25);
  s.Write("\x1b[?7l\x1b[1;79H\xe4\xb8\xadx");
  const Grid g = Cells(s);
  EXPECT_EQ(g.At(79, 0).ch, U'x');
  EXPECT_EQ(g.At(78, 0).width, 1) << "the wide glyph's left half is blank";
  EXPECT_EQ(s.RowText(0), std::string(79, ' ') + "x");
}

// CSI s and u save and restore the cursor as DECSC and DECRC do; a restore
// with nothing saved goes home with the plain pen; neither keeps the
// cursor's look, and both keep the pen's parts libvterm does not.
TEST(ScreenState, TheCursorSavedAndRestoredComesBackAsTerminalsBringItBack) {
  ExpectCursors({
      {"\x1b[5;10Hab\x1b[s\x1b[1;1Hx\x1b[u", 11, 4},
      {"\x1b[5;10Hab\x1b" "7\x1b[1;1Hx\x1b" "8", 11, 4},
      {"\x1b[5;10Hab\x1b[s\x1b[9;9H\x1b" "8", 11, 4},  // the two forms share one store
      {"\x1b[5;10H\x1b[u", 0, 0},                      // nothing saved
      {"\x1b[5;10H\x1b[s\x1b" "c\x1b[3;3H\x1b[u", 0, 0},  // a reset forgets what was
  });
  for (const char* bytes : {"\x1b[5;5H\x1b[31;1m\x1b[?1049lx", "\x1b[5;5H\x1b[7m\x1b" "c\x1b[31m\x1b[?1049lx"}) {
    // The main screen left when it was never: the home position, the plain pen.
    VtermScreen s(80, 25);
    s.Write(bytes);
    EXPECT_EQ(Cells(s).At(0, 0).style, Style{}) << bytes;
    EXPECT_EQ(s.Cursor().col, 1) << bytes;
  }
  {
    VtermScreen s(80, 25);
    s.Write("\x1b[31;1m\x1b[u\x1b[3;3Hx");
    EXPECT_EQ(Cells(s).At(2, 2).style, Style{}) << "the plain pen, not black on black";
  }
  {
    VtermScreen s(80, 25);
    s.Write("\x1b[?25l\x1b[4 q\x1b" "7\x1b[?25h\x1b[2 q\x1b" "8");
    EXPECT_TRUE(s.Cursor().visible) << "the cursor's look is not saved";
    EXPECT_EQ(s.CursorStyleAsked(), 2);
  }
  {
    // Origin mode and the character sets come back with the cursor.
    VtermScreen s(80, 25);
    s.Write("\x1b[5;20r\x1b[?6h\x1b)0\x1b" "7\x1b[?6l\x1b(0\x0e\x1b" "8\x1b[Hq");
    EXPECT_EQ(s.Cursor().row, 4) << "home is the region's top";
    EXPECT_EQ(Cells(s).At(0, 4).ch, U'q') << "G0 in GL again, as ASCII";
    s.Write("\x0eq");
    EXPECT_EQ(Cells(s).At(1, 4).ch, LineDrawingOf('q')) << "G1 still the line-drawing set";
    s.Write("\x1b" "c\x1b(0\x1b[u\x1b[Hq");
    EXPECT_EQ(Cells(s).At(0, 0).ch, U'q') << "nothing saved: the power-on sets";
  }
  {
    VtermScreen s(80, 25);
    s.Write("\x1b[2;8m\x1b[s\x1b[m\x1b[ux");
    EXPECT_TRUE(Cells(s).At(0, 0).style.faint);
    EXPECT_TRUE(Cells(s).At(0, 0).style.conceal);
  }
}

// A cursor restored in origin mode onto a row outside the scroll region (it
// was saved under another region) stays outside it, as terminals keep it,
// through every sequence but those that address rows from the region's top;
// libvterm held it to the region at the end of every CSI it took, an erase
// or an SGR too, so the erase below went to the region's top row.
TEST(ScreenState, ACursorRestoredOutsideTheRegionInOriginModeStaysThereUntilAMoveByRow) {
  const std::string outside = "ABCDEFGHIJKLMNOP\x1b[10;1HABCDEFGHIJ\x1b[?6h\x1b" "7\x1b[?6l\x1b[10;13r\x1b" "8";
  struct Case {
    std::string bytes;
    int col, row;
  };
  const Case cases[] = {
      {outside, 0, 0},
      {outside + "\x1b[7X", 0, 0},
      {outside + "\x1b[m\x1b[1mx", 1, 0},
      {outside + "\x1b[Ky", 1, 0},
      {outside + "\x1b[2Sy", 1, 0},
      {outside + "\ny", 1, 1},
      // Moves up and down stop at a margin only from inside the region or
      // from the side they move away from.
      {outside + "\x1b[2B", 0, 2},
      {outside + "\x1b[20B", 0, 12},
      {outside + "\x1b[2A", 0, 0},
      {outside + "\x1b[2Ey", 1, 2},
      {outside + "\x1b[5C", 5, 0},
      {outside + "\x1b[5Gy", 5, 0},
      {outside + "\x1b[5`y", 5, 0},
      // Rows given from the region's top land inside it; VPA keeps the column.
      {outside + "\x1b[Hy", 1, 9},
      {outside + "\x1b[5dy", 1, 12},
      {outside + "\x1b[8;5Hy\x1b[3dz", 6, 11},
      {outside + "\x1b[5;5Hy", 5, 12},
      {outside + "\x1b[5fy", 1, 12},
      {outside + "\x1b[2;3Hy\x1b[5Bz", 4, 12},
      // The modes set or reset: home, on the region's top or the screen's.
      {outside + "\x1b[?6h", 0, 9},
      {outside + "\x1b[?6l", 0, 0},
      {outside + "\x1b[?6l\x1b[H", 0, 0},
      // A new region: home on its top row. (tmux alone sends the cursor to
      // the screen's top left.)
      {outside + "\x1b[3;5r", 0, 2},
      // Saved outside, restored outside; a move by row after it lands inside.
      {outside + "\x1b" "7\x1b[?6l\x1b[H\x1b" "8y", 1, 0},
      {outside + "\x1b[s\x1b[?6l\x1b[20;9H\x1b[uy\x1b[Hz", 1, 9},
      // The alternate screen entered and left brings it back where it was.
      {outside + "\x1b[?1049h\x1b[?1049ly", 1, 0},
      {"\x1b[10;13r\x1b[?1049h\x1b[?6h\x1b[?1049lx\x1b[5Cy\x1b[Hz", 1, 9},
      {"\x1b[10;13r\x1b[3;3H\x1b[?1049h\x1b[?6h\x1b[?1049lx", 3, 2},
      {"\x1b[10;13r\x1b[3;3H\x1b[?1048h\x1b[?6h\x1b[?1048lx\x1b[2Ay", 4, 0},  // (tmux takes no 1048)
      // Outside it so, then a restore out of origin mode.
      {"\x1b[10;13r\x1b[3;3H\x1b" "7\x1b[?1049h\x1b[?6h\x1b[?1049l\x1b" "8\x1b[Hy", 1, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    VtermScreen s(80, 25);
    s.Write(cases[i].bytes);
    EXPECT_EQ(s.Cursor().col, cases[i].col) << "case " << i;
    EXPECT_EQ(s.Cursor().row, cases[i].row) << "case " << i;
  }
  VtermScreen s(80, 25);
  s.Write(outside + "\x1b[7X");
  EXPECT_EQ(s.RowText(0), "       HIJKLMNOP") << "erased where the cursor stands";
  EXPECT_EQ(s.RowText(9), "ABCDEFGHIJ") << "not on the region's top row";
  s.Write("\x1b[3;8Hx");
  EXPECT_EQ(s.RowText(11), "       x") << "a row from the region's top";
  const auto saved = s.Saved();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->origin);
  EXPECT_EQ(saved->row, 0);
  // Asked there: origin mode is on, and the cursor's row is the screen's.
  VtermScreen asked(80, 25);
  asked.Write(outside + "\x1b[?6$p\x1b[5C\x1b[6n");
  EXPECT_EQ(asked.TakeToChild(), "\x1b[?6;1$y\x1b[1;6R");
  asked.Write("\x1b[?6l\x1b[?6$p");
  EXPECT_EQ(asked.TakeToChild(), "\x1b[?6;2$y");
}

TEST(ScreenState, MarksSelectorsAndJoinersStayWithTheirGlyph) {
  struct Case {
    const char* bytes;
    std::u32string cell;  // of the first column
  };
  const Case cases[] = {
      {"e\xcc\x81", U"e\u0301"},
      {"\xe2\x9d\xa4\xef\xb8\x8f", U"\u2764\ufe0f"},
      {"a\xe2\x80\x8b" "b", U"a\u200b"},
      {"\xe0\xb8\x81\xe0\xb8\xb1", U"\u0e01\u0e31"},
      {"\xcc\x81x", U"x"},  // a mark with nothing to join is dropped
  };
  for (const Case& c : cases) {
    VtermScreen s(80, 25);
    s.Write(c.bytes);
    EXPECT_EQ(ClusterParts(Cells(s).At(0, 0).ch), c.cell) << c.bytes;
  }
  VtermScreen s(80, 25);
  s.Write("cafe\xcc\x81!");
  EXPECT_EQ(s.RowText(0), "cafe\xcc\x81!");
  // Emoji joined by ZWJ take two columns each, as libvterm and xterm show
  // them (tmux makes one glyph of two columns of the whole sequence), each
  // joiner kept with the emoji before it.
  VtermScreen family(80, 25);
  family.Write("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
  const Grid g = Cells(family);
  EXPECT_EQ(ClusterParts(g.At(0, 0).ch), U"\U0001F468\u200d");
  EXPECT_EQ(ClusterParts(g.At(2, 0).ch), U"\U0001F469\u200d");
  EXPECT_EQ(g.At(4, 0).ch, U'\U0001F467');
  EXPECT_EQ(g.At(4, 0).width, 2);
  EXPECT_EQ(family.Cursor().col, 6);
}

// A mark that comes on its own (in a later write, or while each glyph is
// taken apart, as after a set is designated) joins the glyph waiting to
// wrap in the last column, and the wrap still waits there (libvterm took it
// for a glyph of the next row: it wrapped, and the mark was lost).
TEST(ScreenState, AMarkOnItsOwnJoinsTheGlyphWaitingToWrap) {
  struct Case {
    std::vector<std::string> writes;
    int col;              // of the glyph the mark joins, in the first row
    std::u32string cell;
  };
  const std::string edge = "\x1b[1;80H", wideEdge = "\x1b[1;79H";
  const Case cases[] = {
      {{edge + "o", "\xcc\x88"}, 79, U"o\u0308"},
      {{edge + "o", "\xcc\x88", "\xcc\xa3"}, 79, U"o\u0308\u0323"},
      {{"\x1b(B" + edge + "o\xcc\x88"}, 79, U"o\u0308"},
      {{"\x1b(B\x1b[3g\to\xcc\x88"}, 79, U"o\u0308"},
      {{"\x1b)0\x0e\x0f" + edge + "\xe2\x9d\xa4\xef\xb8\x8f"}, 79, U"\u2764\ufe0f"},
      {{wideEdge + "\xe4\xb8\xad", "\xcc\x81"}, 78, U"\u4e2d\u0301"},
      {{edge + "o\x1b[31m\xcc\x88"}, 79, U"o\u0308"},                  // after an escape
      {{"\x1b(A\x1b(B" + edge + "o\xcc\x88"}, 79, U"o\u0308"},         // ASCII designated over a set
      {{"\x1b(A" + edge + "o\xcc\x88"}, 79, U"o\u0308"},                // the UK set
      {{"\x1b(A\x1b(B\x1b[1;77H\xe4\xb8\xad\xe6\x96\x87\xcc\x81"}, 78, U"\u6587\u0301"},  // in a run of UTF-8
      {{"\x1b)0\x0e" + edge + "q\xcc\x88\x0f"}, 79, std::u32string{LineDrawingOf('q'), U'\u0308'}},  // line drawing
  };
  for (const Case& c : cases) {
    VtermScreen s(80, 25);
    std::string all;
    for (const std::string& w : c.writes) {
      s.Write(w);
      all += w;
    }
    EXPECT_EQ(ClusterParts(Cells(s).At(c.col, 0).ch), c.cell) << all;
    EXPECT_TRUE(s.WrapPending()) << all;
    EXPECT_EQ(s.Cursor().col, c.col) << all;
    EXPECT_EQ(s.Cursor().row, 0) << all;
    // The next glyph still starts the next row.
    s.Write("x");
    EXPECT_EQ(Cells(s).At(0, 1).ch, U'x') << all;
    EXPECT_EQ(s.Cursor().col, 1) << all;
    EXPECT_EQ(s.Cursor().row, 1) << all;
  }
}

TEST(ScreenState, GlyphsOfTheLineDrawingSetKeepTheByteWrittenAsWhicheverSetHeldIt) {
  VtermScreen s(80, 25);
  s.Write("\x1b)0\x0elqC\x0fq\x1b(0x\xc2\xb7\x1b(B");
  const Grid g = Cells(s);
  EXPECT_EQ(g.At(0, 0).ch, LineDrawingOf('l'));
  EXPECT_EQ(g.At(1, 0).ch, LineDrawingOf('q'));
  EXPECT_EQ(g.At(2, 0).ch, LineDrawingOf('C')) << "a letter the set draws as itself";
  EXPECT_EQ(g.At(3, 0).ch, U'q') << "shifted out again";
  EXPECT_EQ(g.At(4, 0).ch, LineDrawingOf('x')) << "G0 as the set";
  EXPECT_EQ(g.At(5, 0).ch, U'\u00b7') << "UTF-8 is not of the set";
  EXPECT_EQ(s.RowText(0), "\xe2\x94\x8c\xe2\x94\x80" "Cq\xe2\x94\x82\xc2\xb7");
}

// The renderer draws what the screen underneath kept, into a terminal in memory.
// Each piece in a buffer of its own size, so a read past a piece's end is
// the sanitizers' finding. libvterm read past the end of the piece after the
// one that ended with a string's ESC, up to a zero byte, when the string held
// a NUL or DEL.
TEST(ScreenState, AStringsEndCutBetweenWritesIsReadFromItsOwnBytesOnly) {
  const std::initializer_list<std::initializer_list<std::string_view>> cases = {
      {"\x1b]0;A", std::string_view("\0", 1), "\x1b", "\\X"},
      {"\x1b]0;A\x7f", "B\x1b", "\\X"},
      {"\x1bP$qm", std::string_view("\0", 1), "\x1b", "\\", "X"},
      {std::string_view("\x1b]0;A\0\x1b", 7), "\\X"},
  };
  for (const auto& pieces : cases) {
    VtermScreen s(80, 25);
    std::string all;
    for (const std::string_view piece : pieces) {
      const std::unique_ptr<char[]> own(new char[piece.size()]);
      std::copy(piece.begin(), piece.end(), own.get());
      s.Write(std::string_view(own.get(), piece.size()));
      all += piece;
    }
    const Grid g = Cells(s);
    EXPECT_EQ(g.At(0, 0).ch, U'X') << "the string ends at its ESC \\: " << all.size() << " bytes";
    EXPECT_EQ(g.At(1, 0).ch, U' ');
    EXPECT_EQ(s.Cursor().col, 1);
  }
}

// The line-drawing set changes only ASCII glyphs: bytes above 7Fh, whole
// characters or broken ones, leave the screen as they leave it in ASCII, and
// what follows them is taken as it would be there (a broken one in that set
// once sent the rest of the write to libvterm unread: a status request it
// cannot answer crashed it).
TEST(ScreenState, BytesAboveAsciiShowAlikeInTheLineDrawingSetAndInAscii) {
  for (const std::string_view bytes : {"\xe4\xff\xff\xff\x1bP$q\x1b\n\\X", "\xe4\xb8\xff\x1bP$qz\x1b\\X",
                                       "\xe2\x94\x80\xf0\x9f\x98\x80\xc3X", "\xe4\xff\x1b]0;t\x07X"}) {
    VtermScreen ascii(20, 4), drawing(20, 4);
    ascii.Write(bytes);
    drawing.Write("\x1b(0");
    drawing.Write(bytes);
    const Grid a = Cells(ascii), d = Cells(drawing);
    for (size_t i = 0; i < a.cells.size(); ++i) {
      // An ASCII glyph is kept as the set it was written in showed it.
      const char32_t ch = a.cells[i].ch;
      EXPECT_EQ(d.cells[i].ch, ch > U' ' && ch < 0x7F ? LineDrawingOf(char(ch)) : ch) << bytes << " cell " << i;
      EXPECT_EQ(d.cells[i].width, a.cells[i].width) << bytes << " cell " << i;
    }
    EXPECT_EQ(drawing.Cursor().col, ascii.Cursor().col) << bytes;
    EXPECT_EQ(drawing.TakeToChild(), ascii.TakeToChild()) << bytes;
  }
}

class RedrawTest : public ::testing::Test {
 protected:
  RedrawTest() : renderer(Caps()), vt(80, 25) {}
  static TermCaps Caps() {
    TermCaps c = TermCaps::Ansi();
    c.acsChars = "llqqkkxx";
    c.enterAcs = "\x0e";
    c.exitAcs = "\x0f";
    c.enableAcs = "\x1b)0";
    return c;
  }
  // Draws the screen underneath, then a box over it, then the screen again.
  std::string DrawOverAndBack(const VtermScreen& s) {
    Grid g = Cells(s), boxed = g;
    vt.Feed(renderer.Render(g, CursorView{}));
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 30; ++col) boxed.At(col, row) = PcCell('#', 0x1F);
    vt.Feed(renderer.Render(boxed, CursorView{}));
    const std::string back = renderer.Render(g, CursorView{});
    vt.Feed(back);
    return back;
  }
  Renderer renderer;
  testing::VirtualTerminal vt;
};

TEST_F(RedrawTest, ErasedCellsComeBackErasedInTheirBackground) {
  VtermScreen s(80, 25);
  s.Write("ab\x1b[44m\x1b[K\x1b[m\r\n\x1b[41mx\x1b[m\x1b[5X");
  const std::string bytes = DrawOverAndBack(s);
  EXPECT_NE(bytes.find("\x1b[2K"), std::string::npos) << "the line is cleared whole";
  EXPECT_EQ(vt.CellAt(1, 0).chars[0], uint32_t('b'));
  for (int col : {2, 20, 79}) {
    EXPECT_EQ(vt.CellAt(col, 0).chars[0], 0u) << "erased, not written, at " << col;
    const VTermScreenCell cell = vt.CellAt(col, 0);
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg)) << col;
  }
  for (int col : {1, 5, 40}) EXPECT_EQ(vt.CellAt(col, 1).chars[0], 0u) << col;
  EXPECT_EQ(vt.CellAt(20, 2).chars[0], 0u);
}

TEST_F(RedrawTest, LineDrawingGlyphsGoBackThroughTheTerminalsSet) {
  VtermScreen s(80, 25);
  s.Write("\x1b(0lqk\x1b(B");
  const std::string bytes = DrawOverAndBack(s);
  EXPECT_NE(bytes.find("\x0elqk"), std::string::npos);
  EXPECT_EQ(vt.TextAt(0, 0, 3), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90");
}

TEST_F(RedrawTest, GlyphsComeBackWithTheirMarksAndAttributes) {
  VtermScreen s(80, 25);
  s.Write("cafe\xcc\x81 \x1b[9mstruck\x1b[m");
  const std::string bytes = DrawOverAndBack(s);
  EXPECT_NE(bytes.find("e\xcc\x81"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[9m"), std::string::npos);
  EXPECT_TRUE(vt.CellAt(6, 0).attrs.strike);
}

}  // namespace
}  // namespace qv::platform
