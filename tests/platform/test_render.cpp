// The renderer, played into a terminal in memory: what the terminal shows, and
// how little is sent to get there.
#include <gtest/gtest.h>

#include "platform/terminal/renderer.h"
#include "platform/virtual_terminal.h"

namespace qv::platform {
namespace {

using testing::CursorAddresses;
using testing::PrintedText;
using testing::VirtualTerminal;

class RenderTest : public ::testing::Test {
 protected:
  explicit RenderTest(int cols = kCols, int rows = kRows, TermCaps caps = TermCaps::Ansi())
      : renderer(std::move(caps)), vt(cols, rows) {
    under.Resize(cols, rows);
    at = CentreOf(cols, rows);
  }

  // Composes, renders and plays the bytes into the terminal; returns the bytes.
  std::string Draw() {
    Compose(model, at, under, frame);
    std::string bytes = renderer.Render(frame, ModelCursor(col, row, shape, at));
    vt.Feed(bytes);
    return bytes;
  }
  void Put(int c, int r, uint8_t ch, uint8_t attr = 0x07) { model.Put(r * kCols + c, ch, attr); }

  TextScreen model;
  Grid under, frame;
  Placement at;
  Renderer renderer;
  VirtualTerminal vt;
  int col = 0, row = 0;
  CursorShape shape;
};

TEST_F(RenderTest, AnUnchangedFrameSendsNothing) {
  Put(10, 5, 'A');
  Draw();
  EXPECT_EQ(Draw(), "");
}

// A hidden cursor waits at the top-left cell when asked to (the pop-up over
// a hosted shell), else where the last cell drawn left it.
TEST_F(RenderTest, AHiddenCursorIsParkedAtTheTopLeftWhenAsked) {
  shape.start = 0x20;  // hidden
  Put(70, 20, 'A');
  Draw();
  EXPECT_GT(vt.Cursor().row, 0);
  renderer.ParkHiddenCursor(true);
  Put(71, 20, 'B');
  Draw();
  EXPECT_EQ(vt.Cursor().row, 0);
  EXPECT_EQ(vt.Cursor().col, 0);
  EXPECT_EQ(vt.TextAt(70 + at.col, 20 + at.row, 2), "AB");
  EXPECT_EQ(Draw(), "") << "parked already";
}

TEST_F(RenderTest, OneChangedCellSendsThatCellAlone) {
  for (int c = 0; c < kCols; ++c) Put(c, 3, '-', 0x1F);
  Draw();
  Put(40, 3, 'Z', 0x1F);
  std::string bytes = Draw();
  EXPECT_EQ(PrintedText(bytes), "Z");
  EXPECT_EQ(vt.TextAt(38, 3, 5), "--Z--");
}

// Any one thing about a cell underneath that changes, and nothing else, is
// sent again: rows and cells are compared whole, so no part may be left out.
struct CellChange {
  const char* name;
  void (*change)(DisplayCell&);
};
void PrintTo(const CellChange& c, std::ostream* os) { *os << c.name; }

class CellChangeTest : public RenderTest, public ::testing::WithParamInterface<CellChange> {};

TEST_P(CellChangeTest, IsSent) {
  DisplayCell& cell = under.At(kCols - 1, kRows - 1);
  cell.style.fore = Colour{Colour::Rgb, 0, 10, 20, 30};
  cell.style.back = Colour{Colour::Rgb, 0, 40, 50, 60};
  Draw();
  ASSERT_EQ(Draw(), "");
  GetParam().change(cell);
  EXPECT_NE(Draw(), "");
}

INSTANTIATE_TEST_SUITE_P(
    OneField, CellChangeTest,
    ::testing::Values(CellChange{"Character", [](DisplayCell& c) { c.ch = U'\u00e9'; }},
                      CellChange{"Bold", [](DisplayCell& c) { c.style.bold = true; }},
                      CellChange{"Underline", [](DisplayCell& c) { c.style.underline = true; }},
                      CellChange{"Italic", [](DisplayCell& c) { c.style.italic = true; }},
                      CellChange{"Blink", [](DisplayCell& c) { c.style.blink = true; }},
                      CellChange{"Reverse", [](DisplayCell& c) { c.style.reverse = true; }},
                      CellChange{"ForeKind", [](DisplayCell& c) { c.style.fore.kind = Colour::Default; }},
                      CellChange{"ForeRed", [](DisplayCell& c) { c.style.fore.r = 200; }},
                      CellChange{"ForeGreen", [](DisplayCell& c) { c.style.fore.g = 200; }},
                      CellChange{"ForeBlue", [](DisplayCell& c) { c.style.fore.b = 200; }},
                      CellChange{"BackRed", [](DisplayCell& c) { c.style.back.r = 200; }},
                      CellChange{"BackGreen", [](DisplayCell& c) { c.style.back.g = 200; }},
                      CellChange{"BackBlue", [](DisplayCell& c) { c.style.back.b = 200; }}),
    [](const ::testing::TestParamInfo<CellChange>& info) { return std::string(info.param.name); });

TEST_F(RenderTest, NearbyChangesOnARowShareOneCursorMove) {
  for (int c = 0; c < kCols; ++c) Put(c, 2, ' ');
  Draw();
  Put(10, 2, 'a');
  Put(11, 2, 'b');
  Put(13, 2, 'c');
  std::string bytes = Draw();
  // One move to the first cell, one back to the cursor at (0,0).
  EXPECT_EQ(CursorAddresses(bytes), 2);
  EXPECT_EQ(vt.TextAt(10, 2, 4), "ab c");
}

TEST_F(RenderTest, InvalidateSendsTheWholeFrameAgain) {
  Put(0, 0, 'x');
  Draw();
  renderer.Invalidate();
  std::string bytes = Draw();
  EXPECT_EQ(PrintedText(bytes).size(), size_t(kCells));
}

struct RenderGlyphCase {
  uint8_t cp437;
  const char* utf8;
};

TEST_F(RenderTest, CodePage437CharactersShowAsTheirGlyphs) {
  const RenderGlyphCase cases[] = {
      {0x01, "☺"}, {0x02, "☻"}, {0x10, "►"}, {0x11, "◄"}, {0x18, "↑"}, {0x19, "↓"}, {0xB3, "│"},
      {0xCD, "═"}, {0xBA, "║"}, {0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"}, {0xFF, " "},
      {0x00, " "}, {'A', "A"},
  };
  int i = 0;
  for (const RenderGlyphCase& g : cases) Put(i++, 0, g.cp437);
  Draw();
  i = 0;
  for (const RenderGlyphCase& g : cases) EXPECT_EQ(vt.GlyphAt(i++, 0), g.utf8) << "CP437 " << int(g.cp437);
}

struct ColourCase {
  uint8_t attr;
  int fore, back;  // ANSI palette indices
  bool blink;
};

TEST_F(RenderTest, PcAttributesBecomeTerminalColours) {
  const ColourCase cases[] = {
      {0x07, 7, 0, false},   // light grey on black
      {0x1F, 15, 4, false},  // bright white on blue
      {0x4E, 11, 1, false},  // yellow on red
      {0x36, 3, 6, false},   // brown on cyan
      {0x29, 12, 2, false},  // bright blue on green
      {0x5C, 9, 5, false},   // bright red on magenta
      {0x8A, 10, 0, true},   // blinking bright green
      {0xF0, 0, 7, true},    // blinking black on light grey
  };
  int i = 0;
  for (const ColourCase& c : cases) Put(i++, 1, 'x', c.attr);
  Draw();
  i = 0;
  for (const ColourCase& c : cases) {
    VTermScreenCell cell = vt.CellAt(i++, 1);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
    EXPECT_EQ(cell.fg.indexed.idx, c.fore) << "attr " << std::hex << int(c.attr);
    EXPECT_EQ(cell.bg.indexed.idx, c.back) << "attr " << std::hex << int(c.attr);
    EXPECT_EQ(bool(cell.attrs.blink), c.blink) << "attr " << std::hex << int(c.attr);
    EXPECT_FALSE(cell.attrs.bold);
  }
}

TEST(PcColourToAnsi, SwapsRedAndBlueAndKeepsTheBrightBit) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(PcColourToAnsi(pc), expected[pc]) << pc;
}

class EightColourRenderTest : public RenderTest {
 protected:
  static TermCaps EightColours() {
    TermCaps c = TermCaps::Ansi();
    c.colours = 8;
    return c;
  }
  EightColourRenderTest() : RenderTest(kCols, kRows, EightColours()) {}
};

TEST_F(EightColourRenderTest, BrightForegroundsBecomeBoldOverTheBaseColour) {
  Put(0, 0, 'x', 0x1E);  // yellow on blue
  Put(1, 0, 'y', 0x16);  // brown on blue
  Draw();
  VTermScreenCell bright = vt.CellAt(0, 0), dim = vt.CellAt(1, 0);
  EXPECT_EQ(bright.fg.indexed.idx, 3);
  EXPECT_TRUE(bright.attrs.bold);
  EXPECT_EQ(dim.fg.indexed.idx, 3);
  EXPECT_FALSE(dim.attrs.bold);
  EXPECT_EQ(bright.bg.indexed.idx, 4);
}

class WideRenderTest : public RenderTest {
 protected:
  WideRenderTest() : RenderTest(120, 40) {}
};

TEST(CentreOf, CentresTheTextAreaAndPinsItOnSmallTerminals) {
  EXPECT_EQ(CentreOf(120, 40), (Placement{20, 7}));
  EXPECT_EQ(CentreOf(80, 25), (Placement{0, 0}));
  EXPECT_EQ(CentreOf(81, 26), (Placement{0, 0}));
  EXPECT_EQ(CentreOf(60, 20), (Placement{0, 0}));
}

TEST_F(WideRenderTest, TheTextAreaIsCentred) {
  Put(0, 0, '<');
  Put(79, 24, '>');
  col = 5;
  row = 2;
  Draw();
  EXPECT_EQ(vt.GlyphAt(20, 7), "<");
  EXPECT_EQ(vt.GlyphAt(99, 31), ">");
  EXPECT_EQ(vt.GlyphAt(19, 7), " ");
  EXPECT_EQ(vt.Cursor().col, 25);
  EXPECT_EQ(vt.Cursor().row, 9);
}

TEST_F(WideRenderTest, ClearCellsShowTheScreenUnderneath) {
  DisplayCell u;
  u.ch = U'u';
  u.style.fore = Colour::Palette(2);
  for (int c = 0; c < 120; ++c) under.At(c, 7) = u;
  Put(1, 0, 'X', 0x70);
  Draw();
  EXPECT_EQ(vt.TextAt(18, 7, 5), "uuuXu");
  EXPECT_EQ(vt.CellAt(20, 7).fg.indexed.idx, 2);
  EXPECT_EQ(vt.CellAt(21, 7).bg.indexed.idx, 7);
  // Restoring the overlay cell to clear shows the underneath again.
  model.cells[1] = Cell{};
  Draw();
  EXPECT_EQ(vt.GlyphAt(21, 7), "u");
}

TEST_F(WideRenderTest, AWideGlyphHalfCoveredByTheOverlayShowsAsBlank) {
  DisplayCell left;
  left.ch = U'漢';
  left.width = 2;
  DisplayCell right;
  right.ch = 0;
  right.width = 0;
  under.At(19, 7) = left;
  under.At(20, 7) = right;
  Put(0, 0, 'X');
  Draw();
  EXPECT_EQ(vt.GlyphAt(19, 7), " ");
  EXPECT_EQ(vt.GlyphAt(20, 7), "X");
}

struct CursorCase {
  CursorShape shape;
  bool visible;
  int style;
};

TEST(ModelCursor, ShapeFollowsTheBiosScanLines) {
  const CursorCase cases[] = {
      {{0x20, 0}, false, kCursorBlock}, {{0x26, 7}, false, kCursorUnderline},
      {{6, 7}, true, kCursorUnderline}, {{7, 7}, true, kCursorUnderline},
      {{8, 8}, true, kCursorUnderline}, {{0, 7}, true, kCursorBlock},
      {{4, 7}, true, kCursorBlock},     {{9, 12}, true, kCursorBlock},
  };
  for (const CursorCase& c : cases) {
    CursorView v = ModelCursor(3, 4, c.shape, Placement{20, 7});
    EXPECT_EQ(v.visible, c.visible) << int(c.shape.start);
    if (c.visible) {
      EXPECT_EQ(v.style, c.style) << int(c.shape.start);
    }
    EXPECT_EQ(v.col, 23);
    EXPECT_EQ(v.row, 11);
  }
}

TEST_F(RenderTest, CursorShapeAndVisibilityAreSentOnlyWhenTheyChange) {
  std::string first = Draw();
  EXPECT_NE(first.find("\x1b[3 q"), std::string::npos);
  EXPECT_NE(first.find("\x1b[?25h"), std::string::npos);
  shape = CursorShape{0, 7};
  EXPECT_EQ(Draw(), "\x1b[1 q");
  shape = CursorShape{0x20, 0};
  EXPECT_EQ(Draw(), "\x1b[?25l");
  col = 9;
  EXPECT_EQ(Draw(), "");  // a hidden cursor is not moved
  shape = CursorShape{6, 7};
  Draw();
  EXPECT_EQ(vt.Cursor().col, 9);
}

// --- what stays on the main screen when the program ends ------------------------

class AsLinesTest : public RenderTest {
 protected:
  // The frame as lines, played into the terminal from its top-left corner.
  std::string Lines() {
    Compose(model, at, under, frame);
    std::string bytes = renderer.AsLines(frame);
    vt.Feed(bytes);
    return bytes;
  }
  void PutText(int c, int r, const std::string& text, uint8_t attr) {
    for (unsigned char ch : text) Put(c++, r, ch, attr);
  }
  // A blue box at columns 30..39 of rows 10..12, its middle row "kept".
  void PutBox() {
    PutText(30, 10, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1F);
    PutText(30, 11, "\xBA kept   \xBA", 0x1F);
    PutText(30, 12, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1F);
  }
};

TEST_F(AsLinesTest, AKeptBoxGivesItsRowsAloneInTheirColours) {
  PutBox();
  std::string bytes = Lines();
  const std::string indent(30, ' ');
  // Blank rows above and below are dropped, and so are the blanks after the box.
  EXPECT_EQ(PrintedText(bytes), indent + "╔════════╗" + indent + "║ kept   ║" + indent + "╚════════╝");
  EXPECT_EQ(vt.TextAt(30, 0, 10), "╔════════╗");
  EXPECT_EQ(vt.TextAt(30, 1, 10), "║ kept   ║");
  EXPECT_EQ(vt.TextAt(30, 2, 10), "╚════════╝");
  for (int r = 0; r < 3; ++r) {
    for (int c : {30, 33, 39}) {
      EXPECT_EQ(vt.CellAt(c, r).fg.indexed.idx, 15) << c << "," << r;
      EXPECT_EQ(vt.CellAt(c, r).bg.indexed.idx, 4) << c << "," << r;
    }
    VTermScreenCell left = vt.CellAt(29, r);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&left.bg)) << r;
  }
  // The lines end in column 0 of the row after the box.
  EXPECT_EQ(vt.Cursor().row, 3);
  EXPECT_EQ(vt.Cursor().col, 0);
}

TEST_F(AsLinesTest, TheShellsTextAfterTheLinesIsInItsOwnColours) {
  PutBox();
  Lines();
  vt.Feed("$ ");
  VTermScreenCell prompt = vt.CellAt(0, 3);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&prompt.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&prompt.bg));
}

TEST_F(AsLinesTest, BlankRowsBetweenKeptRowsAndColouredBlanksStay) {
  PutText(0, 4, "top", 0x07);
  PutText(0, 7, "x", 0x07);
  PutText(1, 7, "     ", 0x70);  // blanks in colour are no blank cells
  Lines();
  EXPECT_EQ(vt.TextAt(0, 0, 3), "top");
  EXPECT_EQ(vt.TextAt(0, 3, 6), "x     ");
  EXPECT_EQ(vt.CellAt(5, 3).bg.indexed.idx, 7);
  EXPECT_EQ(vt.Cursor().row, 4);
}

TEST_F(AsLinesTest, AnAllBlankFrameGivesNothing) {
  EXPECT_EQ(Lines(), "");
  // Written cells that look blank in the default colours of the screen underneath.
  DisplayCell blank;
  for (int c = 0; c < kCols; ++c) under.At(c, 12) = blank;
  EXPECT_EQ(Lines(), "");
}

// Terminals whose terminfo entries mark delays for slow hardware ("$<2>",
// "$<50>", "$<200/>"): nothing the program sends carries them.
class PaddedTerminalTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PaddedTerminalTest, NothingSentCarriesAPaddingMark) {
  // In a UTF-8 locale frames go out as their glyphs; elsewhere in the
  // terminal's line-drawing set, whose switches carry delays too (vt220).
  for (const char* codeset : {"UTF-8", "ANSI_X3.4-1968"}) {
    SCOPED_TRACE(codeset);
    TermCaps caps;
    ASSERT_TRUE(TermCaps::Load(GetParam(), caps));
    caps.codeset = codeset;
    Renderer renderer(caps);
    TextScreen model;
    const std::string text = "Will quit";
    const uint8_t attrs[] = {0x07, 0x0F, 0x70, 0x87, 0x1E};  // plain, bright, reverse, blink, colour
    for (size_t i = 0; i < text.size(); ++i) model.Put(5 * kCols + 10 + int(i), uint8_t(text[i]), attrs[i % 5]);
    const uint8_t frame[] = {0xC9, 0xCD, 0xCD, 0xBB};  // a double frame's top
    for (size_t i = 0; i < std::size(frame); ++i) model.Put(4 * kCols + 10 + int(i), frame[i], 0x1E);
    Grid under, composed;
    under.Resize(kCols, kRows);
    Compose(model, CentreOf(kCols, kRows), under, composed);
    CursorShape shape;
    std::string drawn = caps.enterCa + caps.keypadOn + caps.resetAttrs + caps.clearScreen +
                        renderer.Render(composed, ModelCursor(3, 4, shape, CentreOf(kCols, kRows)));
    std::string sent = drawn + caps.bell + caps.hideCursor + caps.showCursor + caps.RestoreString();
    EXPECT_EQ(sent.find("$<"), std::string::npos) << PrintedText(sent);
    VirtualTerminal vt(kCols, kRows);
    vt.Feed(drawn);
    EXPECT_EQ(vt.TextAt(10, 5, int(text.size())), text);
    EXPECT_EQ(vt.TextAt(10 + int(text.size()), 5, 3), "   ");
    EXPECT_EQ(vt.TextAt(14, 4, 3), "   ");
  }
}

INSTANTIATE_TEST_SUITE_P(Terminfo, PaddedTerminalTest, ::testing::Values("vt100", "vt102", "vt220", "linux"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace qv::platform
