/*
 * Runs MenuBox on a test machine and checks what it draws, returns and puts back. Keys are queued
 * first, since MenuBox reads them until one closes it; then the cells, the toolkit state S and the
 * collected output are compared. A box is looked at either after returning in a way that keeps it
 * showing, or while it waits, by letting it run out of keys. The row count argument also selects
 * the marker and prompt forms. Cases looped inside one test share the machine and S, so they reset
 * what an earlier case would disturb.
 */
#include "screen/fixture.h"

#include <algorithm>

namespace qv::screen::test {
namespace {

using Rows = std::vector<std::string>;

// Reads the place and size of a box off the screen. The lookup takes the first top-left corner in
// reading order, so only one box may be showing when these helpers are called.
class MenuBoxTest : public ScreenTest {
 protected:
  // A box shown with frame 99 so that it stays on the screen to be looked at.
  int KeptBox(const std::string& title, const Rows& rows, const Rows& keyTexts = {},
              const std::string& letters = "") {
    // The two -1 leave the placing to MenuBox. A key that closes the box has to be queued before
    // the call.
    return MenuBox(title, rows, keyTexts, letters, int(rows.size()), -1, -1, kFrameKeep);
  }
  std::pair<int, int> TopLeft() const {
    auto at = Find(kTopLeft);
    EXPECT_TRUE(at.has_value()) << Picture();
    return at.value_or(std::pair{-1, -1});
  }
  // Column of the right frame on the top row of the box.
  int RightFrame(std::pair<int, int> topLeft) const {
    for (int col = topLeft.first; col < platform::kCols; ++col)
      if (CharAt(col, topLeft.second) == kTopRight) return col;
    return -1;
  }
  // Distance between the two corner columns, so the box covers one column more: a width of 17 is
  // 18 cells.
  int Width() const {
    auto tl = TopLeft();
    return RightFrame(tl) - tl.first;
  }
};

// The texts count from 1 while the results of MenuBox count from 0. A row up to "<9> Row" has 7
// characters and needs a W of 12.
Rows Numbered(int n) {
  Rows rows;
  for (int i = 0; i < n; ++i) rows.push_back("<" + std::to_string(i + 1) + "> Row");
  return rows;
}

// --- measuring ---------------------------------------------------------------

TEST_F(MenuBoxTest, WidthComesFromTitleFooterRowsAndKeyTexts) {
  struct Case {
    const char* what;
    std::string title, footer;
    Rows rows, keyTexts;
    int W;
  };
  // W is at least title + 4 and row + key text + 5: "<C> Continue" gives 12 + 5 = 17, the row with
  // a key text 20 + 11 + 5 = 36. The product footer widens the first box to 19, but a footer of 14
  // characters under a title of 12 leaves W at 16.
  const Case cases[] = {
      {"short title, short footer", "Notice", "{SIZE #1}", {"<C> Continue"}, {}, 17},
      {"product footer widens", "Notice", kProductTitle, {"<C> Continue"}, {}, 19},
      {"title of 17", "Seventeen chars!!", kProductTitle, {"<C> Continue"}, {}, 21},
      {"footer just longer than the title does not widen", "abcdefghijkl", "{CONFIGURE #3}", {"<C>"}, {}, 16},
      {"row with key text", "T", kProductTitle, {"<1> Option name here"}, {"Hello World"}, 36},
      {"widest row wins", "T", kProductTitle, {"<1> a", std::string(30, 'r'), "<3> b"}, {}, 35},
      {"title wider than rows", std::string(40, 't'), kProductTitle, {"<1> a"}, {}, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The box of the previous case is still on the screen, and without clearing it TopLeft could
    // find the old corner. S is reset before the footer is set, or the footer would be lost again.
    S = {};
    m.Screen().Clear();
    S.FooterText = c.footer;
    m.TypeKey(keys::Esc);
    KeptBox(c.title, c.rows, c.keyTexts);
    EXPECT_EQ(Width(), c.W) << Picture();
    auto [x, y] = TopLeft();
    // Centred by W, not by the W + 1 columns covered, with halves dropped: W 17 gives x = 63 / 2 =
    // 31, and one row gives y = 23 / 2 = 11.
    EXPECT_EQ(x, (80 - c.W) / 2);
    EXPECT_EQ(y, (24 - int(c.rows.size())) / 2);
    EXPECT_EQ(CharAt(x, y + int(c.rows.size()) + 1), kBottomLeft) << Picture();
  }
}

TEST_F(MenuBoxTest, FooterOnlyInBoxesWiderThanNineteen) {
  struct Case {
    std::string title, footer;
    bool drawn;
  };
  // These boxes have W 17, 19 and 21, so the limit is tried on its own value and on both sides of
  // it.
  for (const Case& c : {Case{"Notice", "{SIZE #1}", false}, Case{"Notice", kProductTitle, false},
                        Case{"Seventeen chars!!", kProductTitle, true}}) {
    SCOPED_TRACE(c.title + " / " + c.footer);
    S = {};
    m.Screen().Clear();
    S.FooterText = c.footer;
    m.TypeKey(keys::Esc);
    KeptBox(c.title, {"<C> Continue"});
    auto [x, y] = TopLeft();
    const std::string bottom = m.TextAt(x, y + 2, Width() + 1);
    EXPECT_EQ(bottom.find(c.footer) != std::string::npos, c.drawn) << Picture();
  }
}

// --- drawing -----------------------------------------------------------------

TEST_F(MenuBoxTest, RowsTitleAndKeyTextsAreDrawnInTheirColours) {
  S.FooterText = "{SIZE #1}";
  m.TypeKey(keys::Esc);
  KeptBox("My Title", {"<1> RShift", "<2> Name"}, {"on", ""});
  // W = 10 + 2 + 5 = 17 from the first row; x = 31, y = 11.
  auto [x, y] = TopLeft();
  ASSERT_EQ(x, 31);
  ASSERT_EQ(y, 11);
  // The 8 title characters sit in 16 inner cells, which leaves 4 bars on each side. A hex escape
  // swallows any hex digits that follow it, so text starting with a digit or a letter from A to F
  // would need a string literal of its own.
  EXPECT_EQ(m.TextAt(x, y, 18), "\xC9\xCD\xCD\xCD\xCDMy Title\xCD\xCD\xCD\xCD\xBB") << Picture();
  EXPECT_EQ(m.AttrAt(x + 5, y), 0x4F);  // title white on red
  EXPECT_EQ(m.TextAt(x, y + 1, 18), "\xBA\xFF<1> RShift\xFF[on]\xBA") << Picture();
  EXPECT_EQ(m.AttrAt(x + 2, y + 1), 0x1E);
  EXPECT_EQ(m.AttrAt(x + 13, y + 1), 0x1F);  // "[", key text and "]" in white
  EXPECT_EQ(m.AttrAt(x + 14, y + 1), 0x1F);
  EXPECT_EQ(m.AttrAt(x + 16, y + 1), 0x1F);
  // An empty key text draws no brackets. The row is filled up to the frame with character 255, not
  // with spaces.
  EXPECT_EQ(m.TextAt(x, y + 2, 18), "\xBA\xFF<2> Name\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xBA") << Picture();
  EXPECT_EQ(m.TextAt(x, y + 3, 18), "\xC8" + std::string(16, '\xCD') + "\xBC") << "no footer";
}

TEST_F(MenuBoxTest, FooterColoursFollowTheModeAndTheText) {
  struct Case {
    bool configure;
    std::string footer, shown;
    uint8_t attr;
  };
  // Blinking takes both configure mode and the CONFIGURE footer: in the same mode "{SIZE #1}"
  // stays steady. In the second case the footer text is replaced by the product title, so text and
  // shown differ.
  const Case cases[] = {
      {false, kProductTitle, kProductTitle, 0x4F},
      {false, "Qo: anything", kProductTitle, 0x4F},
      {false, "SEARCH", "SEARCH", 0x4F},
      {true, "{CONFIGURE #1}", "{CONFIGURE #1}", 0xCF},  // blinking white on red
      {true, "{SIZE #1}", "{SIZE #1}", 0x4F},
      {true, kProductTitle, kProductTitle, 0x4F},
  };
  const std::string title = "A title of twenty-six char";  // W = 30
  for (const Case& c : cases) {
    SCOPED_TRACE(c.footer);
    S = {};
    m.Screen().Clear();
    S.InConfigureMode = c.configure;
    S.FooterText = c.footer;
    m.TypeKey(keys::Esc);
    KeptBox(title, {"<1> a"});
    auto [x, y] = TopLeft();
    // Start of the centred footer. The box is at x = 25, so the 6 characters of SEARCH begin at 25
    // + 1 + 24 / 2 = 38.
    const int col = x + 1 + (30 - int(c.shown.size())) / 2;
    EXPECT_EQ(m.TextAt(col, y + 2, int(c.shown.size())), c.shown) << Picture();
    EXPECT_EQ(m.AttrAt(col, y + 2), c.attr);
  }
}

TEST_F(MenuBoxTest, SelectionBarStartsOnTheLastRowAndCoversOnlyTheRowText) {
  // No key is queued, so the box is stopped while it waits. After a normal return the bar would
  // already be gone.
  RunUntilWaiting([&] { KeptBox("Menu", Numbered(4), {"", "", "", "k"}); });
  auto [x, y] = TopLeft();
  EXPECT_EQ(m.AttrAt(x + 2, y + 4), 0x30) << "bar: black on cyan";
  // The 7 characters of "<4> Row" fill x + 2 to x + 8; x + 9 is a blank and the opening bracket
  // follows at x + 10.
  EXPECT_EQ(m.AttrAt(x + 8, y + 4), 0x30);
  EXPECT_EQ(m.AttrAt(x + 1, y + 4), 0x1E) << "the blank before the text is not barred";
  EXPECT_EQ(m.AttrAt(x + 10, y + 4), 0x1F) << "the key text is not barred";
  EXPECT_EQ(m.AttrAt(x + 2, y + 1), 0x1E);
  EXPECT_EQ(m.CursorColumn(), x + 1);
  EXPECT_EQ(m.CursorRow(), y + 4);
}

TEST_F(MenuBoxTest, MovingTheBarRedrawsTheOldRowPlain) {
  // Up takes the bar from the third row to the second; then the queue is empty and the box stops
  // with the bar still drawn.
  m.TypeKey(keys::Up);
  RunUntilWaiting([&] { KeptBox("Menu", Numbered(3)); });
  auto [x, y] = TopLeft();
  EXPECT_EQ(m.AttrAt(x + 2, y + 3), 0x1E);
  EXPECT_EQ(m.AttrAt(x + 2, y + 2), 0x30);
}

// --- placing and refusing ----------------------------------------------------

TEST_F(MenuBoxTest, MenuPositionPlacesTheBox) {
  // Title of 26 gives W = 30; 5 rows.
  const std::string title(26, 'T');
  // Indexed by MenuPosition: 0 is the centre, 1 the right side, 2 to 4 the bottom and 5 to 7 the
  // top, both from left to right, 8 the left side. The far edges are 79 - 30 = 49 and 24 - 6 = 18,
  // as a box of 5 rows ends 6 lines below its top.
  const std::pair<int, int> corners[9] = {{25, 9}, {49, 9},  {0, 18}, {25, 18}, {49, 18},
                                          {0, 0},  {25, 0}, {49, 0},  {0, 9}};
  for (int p = 0; p < 9; ++p) {
    SCOPED_TRACE("MenuPosition " + std::to_string(p));
    S = {};
    m.Screen().Clear();
    S.MenuPosition = p;
    m.TypeKey(keys::Esc);
    KeptBox(title, Numbered(5));
    EXPECT_EQ(TopLeft(), corners[p]) << Picture();
    EXPECT_EQ(Width(), 30);
    EXPECT_EQ(CharAt(corners[p].first + 30, corners[p].second + 6), kBottomRight) << Picture();
  }
}

TEST_F(MenuBoxTest, OversizedBoxesAreRefusedWithoutDrawing) {
  struct Case {
    int rows;
    int titleLength;
    int x;
    const char* message;
  };
  // There are two limits with different messages. 24 rows need 26 of the 25 lines and W 80 needs
  // 81 columns, so they don't fit; 26 rows or W 82 are a range error. From x = 75 a W of 12 would
  // end at column 87.
  const Case cases[] = {
      {24, 4, -1, "menu won't fit"}, {25, 4, -1, "menu won't fit"}, {26, 4, -1, "range error"},
      {40, 4, -1, "range error"},    {1, 76, -1, "menu won't fit"},  // W = 80
      {1, 77, -1, "menu won't fit"},                                   // W = 81
      {1, 78, -1, "range error"},                                      // W = 82
      {1, 4, 80, "range error"},     {1, 4, 75, "menu won't fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, title " + std::to_string(c.titleLength));
    S = {};
    PaintPattern();
    m.stdoutText.clear();
    SetCursorPos(0, 0);
    // Taken after painting and before the call, so it holds what must survive. No key is queued,
    // so a box that opened after all would end the test with an exception.
    const Screen before = Cells();
    EXPECT_EQ(MenuBox(std::string(size_t(c.titleLength), 't'), Numbered(c.rows), {}, "", c.rows, c.x, -1,
                      kFrameRestore),
              kResultRefused);
    EXPECT_EQ(m.stdoutText, c.message);
    // Only the message itself, at the cursor, has changed.
    Screen expected = before;
    // The cursor was put at 0, 0, so character i of the message lands in cell i, with the plain
    // attribute 0x07.
    for (size_t i = 0; i < m.stdoutText.size(); ++i)
      expected[i] = platform::Cell{uint8_t(m.stdoutText[i]), 0x07, false};
    EXPECT_EQ(Cells(), expected) << Picture();
  }
}

TEST_F(MenuBoxTest, LargestBoxFits) {
  m.TypeKey(keys::Esc);
  // One row and one title character below the smallest refused sizes: a title of 75 gives W 79 and
  // 23 rows take 25 lines, so the box runs from 0, 0 to 79, 24.
  EXPECT_EQ(MenuBox(std::string(75, 't'), Numbered(23), {}, "", 23, -1, -1, kFrameKeep), -1);
  EXPECT_EQ(TopLeft(), (std::pair{0, 0}));
  EXPECT_EQ(CharAt(79, 24), kBottomRight) << Picture();
  EXPECT_TRUE(m.stdoutText.empty());
}

TEST_F(MenuBoxTest, VideoModeMustBeEightyColumnText) {
  for (int mode : {2, 3, 7}) {
    m.videoMode = mode;
    m.TypeKey(keys::Esc);
    EXPECT_EQ(MenuBox("t", Numbered(2), {}, "", 2, -1, -1, kFrameRestore), -1) << mode;
  }
  // This mode ends the program, which the test machine turns into an exception carrying the exit
  // status and the message.
  m.videoMode = 1;
  try {
    MenuBox("t", Numbered(2), {}, "", 2, -1, -1, kFrameRestore);
    // Without this line a MenuBox that simply returned would skip the checks in the handler and
    // pass.
    FAIL() << "the program should have ended";
  } catch (const platform::TestMachine::Exited& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "video must be in 80 column txt mode\n");
  }
  // The reason the machine knows follows on the same line.
  m.videoProblem = "terminal 79x25, needs 80x25";
  try {
    MenuBox("t", Numbered(2), {}, "", 2, -1, -1, kFrameRestore);
    FAIL() << "the program should have ended";
  } catch (const platform::TestMachine::Exited& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "video must be in 80 column txt mode: terminal 79x25, needs 80x25\n");
  }
}

TEST_F(MenuBoxTest, RangeIsCheckedBeforeTheVideoMode) {
  // Two errors at once. The range error has to come back as a result, before the video mode gets
  // to end the program.
  m.videoMode = 1;
  EXPECT_EQ(MenuBox("t", Numbered(26), {}, "", 26, -1, -1, kFrameRestore), kResultRefused);
  EXPECT_EQ(m.stdoutText, "range error");
}

// --- restoring ---------------------------------------------------------------

TEST_F(MenuBoxTest, ClosingBoxGivesTheScreenBackCellForCell) {
  for (int frame : {kFrameRestore, kFrameNone}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    PaintPattern();
    const Screen before = Cells();
    // From row 4 Down wraps to 0 and Up wraps back to 4, so the bar is redrawn on both end rows
    // before Enter returns 4.
    m.Type({keys::Down, keys::Up, keys::Enter});
    EXPECT_EQ(MenuBox("Menu", Numbered(5), {"x", "", "", "", ""}, "", 5, -1, -1, frame), 4);
    EXPECT_EQ(Cells(), before) << Picture();
  }
}

TEST_F(MenuBoxTest, ClosingBoxOverAnEmptyScreenLeavesItTransparent) {
  m.TypeKey(keys::Esc);
  MenuBox("Menu", Numbered(3), {}, "", 3, -1, -1, kFrameRestore);
  // The cells under the box must get their clear flag back, not merely look blank.
  EXPECT_EQ(Cells(), Screen{}) << Picture();
}

TEST_F(MenuBoxTest, FrameNinetyNineAndKeepScreenModeLeaveTheBoxShowing) {
  m.TypeKey(keys::Enter);
  MenuBox("Kept", Numbered(2), {}, "", 2, -1, -1, kFrameKeep);
  EXPECT_TRUE(Find(kTopLeft).has_value()) << Picture();
  EXPECT_NE(m.DumpText().find("Kept"), std::string::npos);

  // The next box uses the restoring frame, so only KeepScreenMode can keep it showing. The first
  // box has to be gone, or its corner would satisfy the check.
  m.Screen().Clear();
  S.KeepScreenMode = 2;
  m.TypeKey(keys::Enter);
  MenuBox("Kept", Numbered(2), {}, "", 2, -1, -1, kFrameRestore);
  EXPECT_TRUE(Find(kTopLeft).has_value()) << Picture();
}

// The help-to-screen Actions: KeepScreenMode 1 removes each box as it
// returns, like 0; 2 leaves it showing.
struct KeepCase {
  const char* name;
  int keepScreenMode;
  bool staysShowing;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeepCase. Without it a case would be printed as raw bytes.
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class KeepScreenModeTest : public MenuBoxTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepScreenModeTest, DecidesWhetherTheBoxStaysAfterItReturns) {
  S.KeepScreenMode = GetParam().keepScreenMode;
  m.TypeKey(keys::Enter);
  EXPECT_EQ(MenuBox("Help", Numbered(2), {}, "", 2, -1, -1, kFrameRestore), 1);  // Enter on the first row
  EXPECT_EQ(Find(kTopLeft).has_value(), GetParam().staysShowing) << Picture();
  if (!GetParam().staysShowing) {
    EXPECT_EQ(Cells(), Screen{}) << Picture();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, KeepScreenModeTest,
                         ::testing::Values(KeepCase{"NoHelpToScreen", 0, false}, KeepCase{"RemoveBoxes", 1, false},
                                           KeepCase{"KeepBoxes", 2, true}),
                         [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

TEST_F(MenuBoxTest, NoFrameDrawsNoFrameCharacters) {
  S.KeepScreenMode = 2;  // keeps the box showing after it returns
  m.TypeKey(keys::Esc);
  MenuBox("Bare", Numbered(2), {}, "", 2, -1, -1, kFrameNone);
  EXPECT_FALSE(Find(kTopLeft).has_value()) << Picture();
  EXPECT_FALSE(Find(kVertical).has_value()) << Picture();
  EXPECT_NE(m.DumpText().find("<1> Row"), std::string::npos) << Picture();
}

// --- selecting ---------------------------------------------------------------

TEST_F(MenuBoxTest, KeyLettersPickTheirRow) {
  struct Case {
    const char* letters;
    int rows;
    uint16_t key;
    int result;
  };
  // The result is the position in letters and is not limited to the rows: z in "abcdz" returns 4
  // with only two rows, so a caller has to expect numbers past the last row. In the long list x
  // stands at 9 and 10, and 9 is returned.
  const Case cases[] = {
      {"qr", 2, keys::Char('R'), 1},   // typed letters are lowered
      {"qr", 2, keys::Char('q'), 0},
      {"qr", 2, keys::Esc, -1},
      {"123456789xxqtbpn", 16, keys::Char('x'), 9},  // first occurrence wins
      {"123456789xxqtbpn", 16, keys::Char('n'), 15},
      {"lrl", 3, keys::Char('l'), 0},
      {"lrl", 3, keys::Char('r'), 1},
      {"abcdz", 2, keys::Char('z'), 4},  // a letter beyond the rows gives its position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " key " + std::to_string(c.key));
    m.TypeKey(c.key);
    EXPECT_EQ(MenuBox("Menu", Numbered(c.rows), {}, c.letters, c.rows, -1, -1, kFrameRestore), c.result);
    EXPECT_EQ(m.KeysLeft(), 0u);
  }
}

TEST_F(MenuBoxTest, BarKeys) {
  struct Case {
    const char* what;
    int rows;
    std::vector<uint16_t> keys;
    int result;
  };
  // The bar starts on the last row. A step of two that leaves the box goes to the opposite end row
  // and does not carry the remainder: with 4 rows PgDn from 3 gives 0, not 1, and PgUp from 0
  // gives 3, not 2. Right closes the box itself, so its case has no Enter.
  const Case cases[] = {
      {"Enter at once gives the last row", 4, {keys::Enter}, 3},
      {"Home", 4, {keys::Home, keys::Enter}, 0},
      {"Up", 4, {keys::Up, keys::Enter}, 2},
      {"Down from the last row wraps to 0", 4, {keys::Down, keys::Enter}, 0},
      {"Space moves down", 4, {keys::Home, keys::Space, keys::Enter}, 1},
      {"Space wraps too", 4, {keys::Space, keys::Enter}, 0},
      {"PgDn moves two", 4, {keys::Home, keys::PgDn, keys::Enter}, 2},
      {"PgDn from the last row gives 0", 4, {keys::PgDn, keys::Enter}, 0},
      {"PgDn from the row before the last gives 0", 4, {keys::Up, keys::PgDn, keys::Enter}, 0},
      {"PgUp moves two", 4, {keys::PgUp, keys::Enter}, 1},
      {"PgUp on row 0 gives the last row", 4, {keys::Home, keys::PgUp, keys::Enter}, 3},
      {"PgUp on row 1 gives the last row", 4, {keys::Home, keys::Down, keys::PgUp, keys::Enter}, 3},
      {"Up on row 0 gives the last row", 4, {keys::Home, keys::Up, keys::Enter}, 3},
      {"End", 4, {keys::Home, keys::End, keys::Enter}, 3},
      {"Right gives the last row wherever the bar is", 8, {keys::Home, keys::Right}, 7},
      {"other characters do nothing", 4, {keys::Tab, keys::Char('z'), keys::Enter}, 3},
      {"other extended keys do nothing", 4, {keys::F1, keys::Ins, keys::Enter}, 3},
      {"one row", 1, {keys::Down, keys::PgUp, keys::Enter}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypeAll(c.keys);
    EXPECT_EQ(MenuBox("Menu", Numbered(c.rows), {}, "", c.rows, -1, -1, kFrameRestore), c.result);
    // A leftover key would mean that the box closed early, and it would also be read by the next
    // case.
    EXPECT_EQ(m.KeysLeft(), 0u);
  }
}

TEST_F(MenuBoxTest, CtrlArrowsMoveTheBoxAndAskToBeCalledAgain) {
  struct Case {
    int from;
    uint16_t key;
    int to;
  };
  // The nine positions form a ring in which 8 and 0 are neighbours.
  for (const Case& c : {Case{8, keys::CtrlRight, 0}, Case{0, keys::CtrlLeft, 8}, Case{3, keys::CtrlRight, 4},
                        Case{3, keys::CtrlLeft, 2}}) {
    S.MenuPosition = c.from;
    m.TypeKey(c.key);
    EXPECT_EQ(MenuBox("Menu", Numbered(3), {}, "", 3, -1, -1, kFrameRestore), kResultAgain);
    EXPECT_EQ(S.MenuPosition, c.to) << "from " << c.from;
    EXPECT_FALSE(S.HelpRequested);
  }
}

TEST_F(MenuBoxTest, AfterCtrlRightFromEightTheBoxIsCentredAgain) {
  S.MenuPosition = 8;
  m.TypeKey(keys::CtrlRight);
  // This call still draws at position 8. Ctrl-Right only changes MenuPosition and returns, and the
  // box moves when the caller calls again.
  ASSERT_EQ(KeptBox(std::string(26, 'T'), Numbered(5)), kResultAgain);
  EXPECT_EQ(TopLeft(), (std::pair{0, 9})) << Picture();
  m.Screen().Clear();
  m.TypeKey(keys::Esc);
  KeptBox(std::string(26, 'T'), Numbered(5));
  EXPECT_EQ(TopLeft(), (std::pair{25, 9})) << Picture();
}

TEST_F(MenuBoxTest, LeftAsksForHelpOnTheBarRow) {
  m.Type({keys::Home, keys::Down, keys::Left});
  EXPECT_EQ(MenuBox("Menu", {"<1> First", "<2> Second", "<3> Third"}, {}, "123", 3, -1, -1, kFrameRestore),
            kResultAgain);
  EXPECT_TRUE(S.HelpRequested);
  // HelpRow counts from 0, so Home and Down lead to row 1. The topic is the whole row text, its
  // "<2>" included.
  EXPECT_EQ(S.HelpRow, 1);
  EXPECT_EQ(S.HelpTopic, "<2> Second");
}

TEST_F(MenuBoxTest, HelpTopicKeepsAtMostSixtyFourCharacters) {
  m.TypeKey(keys::Left);
  MenuBox("Menu", {std::string(70, 'h')}, {}, "", 1, -1, -1, kFrameRestore);
  EXPECT_EQ(S.HelpTopic, std::string(64, 'h'));
}

// --- marker mode ---------------------------------------------------------------

TEST_F(MenuBoxTest, MarkerSitsInTheCornerAndWaitsForEnterOrEsc) {
  for (uint16_t closing : {keys::Enter, keys::Esc}) {
    m.Screen().Clear();
    m.Type({keys::Char('a'), keys::Space, closing});
    // kMarkerMode stands in place of the row count and gives a box of 3 x 3 cells. From 77, 22 it
    // just reaches the last cell of the screen at 79, 24.
    MenuBox("", {}, {}, "", kMarkerMode, 77, 22, kFrameKeep);
    EXPECT_EQ(m.KeysLeft(), 0u) << "a letter or Space closed the marker";
    EXPECT_EQ(CharAt(77, 22), kTopLeft) << Picture();
    EXPECT_EQ(CharAt(79, 22), kTopRight);
    EXPECT_EQ(CharAt(77, 24), kBottomLeft);
    EXPECT_EQ(CharAt(79, 24), kBottomRight);
    EXPECT_EQ(CharAt(78, 23), 2);
    EXPECT_EQ(m.AttrAt(78, 23), 0x1E);
    // Nothing else: no title, rows or footer outside the 3 x 3 cells.
    int written = 0;
    for (const platform::Cell& c : m.Screen().cells) written += c.clear ? 0 : 1;
    EXPECT_EQ(written, 9) << Picture();
  }
}

TEST_F(MenuBoxTest, MarkerRestoresTheScreen) {
  PaintPattern();
  const Screen before = Cells();
  m.TypeKey(keys::Enter);
  MenuBox("", {}, {}, "", kMarkerMode, 77, 22, kFrameRestore);
  EXPECT_EQ(Cells(), before) << Picture();
}

TEST_F(MenuBoxTest, MarkerKeysThatAskAgain) {
  m.TypeKey(keys::Left);
  EXPECT_EQ(MenuBox("", {}, {}, "", kMarkerMode, 77, 22, kFrameRestore), kResultAgain);
  EXPECT_TRUE(S.HelpRequested);
  // The marker has no row text to offer, so the topic is empty although help is requested.
  EXPECT_EQ(S.HelpTopic, "");

  m.TypeKey(keys::CtrlRight);
  MenuBox("", {}, {}, "", kMarkerMode, 77, 22, kFrameRestore);
  EXPECT_EQ(S.MenuPosition, 1);
  // MenuPosition is still 1 from the call before. That the key gets read shows that the marker
  // opens there too, and that Right closes it.
  m.TypeKey(keys::Right);
  MenuBox("", {}, {}, "", kMarkerMode, 77, 22, kFrameRestore);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

TEST_F(MenuBoxTest, MarkerAtTheBottomPlacementIsRefused) {
  // With MenuPosition 0 the same marker opens at 77, 22, so here it is the position that gets it
  // refused.
  S.MenuPosition = 3;
  EXPECT_EQ(MenuBox("", {}, {}, "", kMarkerMode, 77, 22, kFrameRestore), kResultRefused);
  EXPECT_EQ(m.stdoutText, "menu won't fit");
}

TEST_F(MenuBoxTest, MarkerPastTheRightEdgeIsRefused) {
  // The marker has a W of 2, so from column 78 its right frame would fall on column 80, one past
  // the edge.
  EXPECT_EQ(MenuBox("", {}, {}, "", kMarkerMode, 78, 10, kFrameRestore), kResultRefused);
  EXPECT_EQ(m.stdoutText, "menu won't fit");
}

// --- prompt mode -----------------------------------------------------------------

TEST_F(MenuBoxTest, BarIsRemovedWhenTheBoxReturns) {
  m.TypeKey(keys::Esc);
  KeptBox("Menu", Numbered(3));
  auto [x, y] = TopLeft();
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(m.AttrAt(x + 2, y + row), 0x1E) << row;
}

TEST_F(MenuBoxTest, PromptBoxGeometry) {
  S.PromptFields.maxLength = "3";
  S.PromptFields.filter = "n";
  S.PromptFields.editBuffer = "12";
  // The 7 brings "12" to the length of 3 and ends the edit, so no Enter is queued.
  m.TypeKey(keys::Char('7'));
  EXPECT_EQ(MenuBox("Enter Number of Desired Options", {}, {}, "z", kPromptMode, -1, -1, kFrameKeep), 0);
  // The title of 31 gives W 35, so x = 45 / 2 = 22 and the right frame is at 57. "Enter: " starts
  // at x + 2 and takes 7 cells, which puts the field at column 31.
  EXPECT_EQ(TopLeft(), (std::pair{22, 11})) << Picture();
  EXPECT_EQ(CharAt(57, 13), kBottomRight) << Picture();
  EXPECT_EQ(m.TextAt(24, 12, 7), "Enter: ");
  EXPECT_EQ(m.TextAt(31, 12, 3), "127");
  EXPECT_EQ(m.AttrAt(31, 12), 0x1F) << "field: white on blue";
  EXPECT_EQ(m.CursorColumn(), 34);
  EXPECT_EQ(m.CursorRow(), 12);
  EXPECT_EQ(S.PromptFields.editBuffer, "127");
}

TEST_F(MenuBoxTest, PromptWidensForALongField) {
  S.PromptFields.maxLength = "51";
  m.TypeKey(keys::Enter);
  MenuBox("Name", {}, {}, "z", kPromptMode, -1, -1, kFrameKeep);
  EXPECT_EQ(Width(), 7 + 51 + 4) << Picture();
}

// What the field editor draws stays inside the prompt's frame, the first key
// after the initial text included, and is gone when the box closes.
struct PromptFitCase {
  const char* name;
  std::string title;
  int maxLength;
  std::string initial;
  // The only key queued for a run, so the initial text must be long enough for the edit to end
  // with it. Otherwise the machine runs out of keys and throws.
  uint16_t firstKey;
};

// ctest lists the case by its name.
void PrintTo(const PromptFitCase& c, std::ostream* os) { *os << c.name; }

class PromptFit : public MenuBoxTest, public ::testing::WithParamInterface<PromptFitCase> {};

TEST_P(PromptFit, TheFieldStaysInsideTheFrame) {
  const PromptFitCase& c = GetParam();
  S.PromptFields.maxLength = std::to_string(c.maxLength);
  S.PromptFields.editBuffer = c.initial;
  m.TypeKey(c.firstKey);
  MenuBox(c.title, {}, {}, "z", kPromptMode, -1, -1, kFrameKeep);
  const auto [x, y] = TopLeft();
  // Taken from the top row, which the field does not share, so a frame character overwritten on
  // the prompt's row can't shift the expected column.
  const int right = RightFrame({x, y});
  EXPECT_EQ(CharAt(x, y + 1), kVertical) << Picture();
  EXPECT_EQ(CharAt(right, y + 1), kVertical) << "the field ran into the right frame" << Picture();
  EXPECT_TRUE(m.Screen().Get(right + 1, y + 1).clear) << "the field ran past the box" << Picture();

  m.Screen().Clear();
  // The first run may have stored its edited text here, so the second one needs the initial text
  // again to draw the same field.
  S.PromptFields.editBuffer = c.initial;
  m.TypeKey(c.firstKey);
  MenuBox(c.title, {}, {}, "z", kPromptMode, -1, -1, kFrameRestore);
  // The screen was empty before the box opened, so a single cell that is not clear was written and
  // not restored, inside the box or beyond it.
  EXPECT_TRUE(std::all_of(m.Screen().cells.begin(), m.Screen().cells.end(),
                          [](const platform::Cell& cell) { return cell.clear; }))
      << "the prompt left cells behind" << Picture();
}

// The label takes 7 cells, so fields of 15 and 16 come to 22 and 23, one below and exactly at the
// 23 that a title of 19 needs. The last case shortens the text with its one key, where the others
// type a character.
INSTANTIATE_TEST_SUITE_P(
    Fields, PromptFit,
    ::testing::Values(
        PromptFitCase{"InitialTextLongerThanTheField", "Name", 5, std::string(30, 'n'), keys::Char('x')},
        PromptFitCase{"FieldOneShortOfTheTitlesWidth", std::string(19, 't'), 15, std::string(15, 'f'),
                      keys::Char('x')},
        PromptFitCase{"FieldAsWideAsTheTitlesWidth", std::string(19, 't'), 16, std::string(16, 'f'),
                      keys::Char('x')},
        PromptFitCase{"FullEditBufferTypedOver", "Name", 51, std::string(51, 'b'), keys::Char('x')},
        PromptFitCase{"LongInitialTextShortenedByBackspace", "Name", 3, std::string(40, 'n'),
                      keys::Backspace}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::screen::test
