/*
 * Draws on the test machine through the screen primitives, then reads characters, attributes and
 * clear flags back from its cells. Positions are column first, then row, and a cell's index is row
 * * 80 + column. SaveAndClearRect and RestoreRect take column bounds, then row bounds, with the
 * upper ones exclusive, while DrawFrame and FillRect take two inclusive corners. Saved cells go
 * through S.ScreenSaveArea, and box colours come from S.MenuColors.
 */
#include "screen/fixture.h"

namespace qv::screen::test {
namespace {

using PrimitivesTest = ScreenTest;

TEST_F(PrimitivesTest, PutTextWrapsFromColumn79ToTheNextRow) {
  PutText(75, 3, "0123456789", 14, 1);
  EXPECT_EQ(m.TextAt(75, 3, 5), "01234") << Picture();
  EXPECT_EQ(m.TextAt(0, 4, 5), "56789") << Picture();
  EXPECT_EQ(m.AttrAt(0, 4), 0x1E);
  // Five characters fit in columns 75 to 79 and five wrap to columns 0 to 4, so column 5 must
  // still be unwritten.
  EXPECT_TRUE(m.Screen().Get(5, 4).clear);
}

TEST_F(PrimitivesTest, PutTextStopsAtTheLastCell) {
  const Screen before = Cells();
  PutText(75, 24, "0123456789", 7, 0);
  EXPECT_EQ(m.TextAt(75, 24, 5), "01234");
  Screen expected = before;
  // Indexes 1995 to 1999 are the last of 2000 cells. Comparing the whole screen also shows that
  // "56789" neither scrolls it nor reappears at the top.
  for (int i = 0; i < 5; ++i) expected[24 * 80 + 75 + i] = platform::Cell{uint8_t('0' + i), 7, false};
  EXPECT_EQ(Cells(), expected);
}

TEST_F(PrimitivesTest, AttributeIsForePlusSixteenTimesBackInEightBits) {
  struct Case {
    int fore, back;
    uint8_t attr;
  };
  // Overflow is cut to the low byte: 143 + 16 * 4 = 207 (0xCF), and 15 + 16 * 16 = 271 becomes
  // 0x0F.
  for (const Case& c : {Case{14, 1, 0x1E}, Case{0, 3, 0x30}, Case{15, 4, 0x4F}, Case{143, 4, 0xCF},
                        Case{15, 16, 0x0F}}) {
    PutCell(2, 2, 'x', c.fore, c.back);
    EXPECT_EQ(m.AttrAt(2, 2), c.attr) << c.fore << "/" << c.back;
  }
}

TEST_F(PrimitivesTest, SaveAndClearThenRestoreGivesTheScreenBackExactly) {
  PaintPattern();
  const Screen before = Cells();
  SaveAndClearRect(10, 30, 5, 12, S.ScreenSaveArea, 1);
  for (int col = 10; col < 30; ++col)
    for (int row = 5; row < 12; ++row) {
      const platform::Cell c = m.Screen().Get(col, row);
      ASSERT_EQ(c.ch, 255);
      ASSERT_EQ(c.attr, 30);  // 14 on 1
      ASSERT_FALSE(c.clear);
    }
  // Columns 10 to 29 are blanked, so 30 and 9 are the nearest cells that must survive.
  EXPECT_EQ(m.Screen().Get(30, 5), before[5 * 80 + 30]);
  EXPECT_EQ(m.Screen().Get(9, 5), before[5 * 80 + 9]);
  RestoreRect(10, 30, 5, 12, S.ScreenSaveArea);
  EXPECT_EQ(Cells(), before) << Picture();
}

TEST_F(PrimitivesTest, SaveWithoutBlankKeepsTheCharactersAndRepaintsTheAttribute) {
  PutText(0, 0, "abc", 7, 0);
  SaveAndClearRect(0, 3, 0, 1, S.ScreenSaveArea, 0);
  EXPECT_EQ(m.TextAt(0, 0, 3), "abc");
  EXPECT_EQ(m.AttrAt(1, 0), 30);
}

TEST_F(PrimitivesTest, SaveAreaHoldsTheRectangleColumnByColumn) {
  PutText(4, 7, "AB", 7, 0);
  PutText(4, 8, "CD", 7, 0);
  SaveAndClearRect(4, 6, 7, 9, S.ScreenSaveArea, 1);
  std::string order;
  for (int i = 0; i < 4; ++i) order.push_back(char(S.ScreenSaveArea[i].ch));
  // Column 4 is stored top to bottom (A, C) before column 5 (B, D).
  EXPECT_EQ(order, "ACBD");
}

TEST_F(PrimitivesTest, FrameAlongTheScreenBorderLeavesTheInsideAlone) {
  DrawFrame(0, 0, 79, 24);
  EXPECT_EQ(CharAt(0, 0), kTopLeft);
  EXPECT_EQ(CharAt(79, 0), kTopRight);
  EXPECT_EQ(CharAt(0, 24), kBottomLeft);
  EXPECT_EQ(CharAt(79, 24), kBottomRight);
  for (int col = 1; col < 79; ++col) {
    EXPECT_EQ(CharAt(col, 0), kHorizontal);
    EXPECT_EQ(CharAt(col, 24), kHorizontal);
  }
  for (int row = 1; row < 24; ++row) {
    EXPECT_EQ(CharAt(0, row), kVertical);
    EXPECT_EQ(CharAt(79, row), kVertical);
    // The clear flag tells an untouched cell from one overwritten with a blank.
    for (int col = 1; col < 79; ++col) ASSERT_TRUE(m.Screen().Get(col, row).clear) << col << "," << row;
  }
}

TEST_F(PrimitivesTest, FrameUsesTheBoxColoursLikeTheClearedArea) {
  SaveAndClearRect(0, 5, 0, 3, S.ScreenSaveArea, 1);
  DrawFrame(0, 0, 4, 2);
  EXPECT_EQ(m.AttrAt(0, 0), 30);
  EXPECT_EQ(m.AttrAt(2, 2), 30);
  // This inside cell has its colour from SaveAndClearRect, not from the frame.
  EXPECT_EQ(m.AttrAt(2, 1), 30);
  // DrawFrame reads the colours at each call, so the next frame gets 11 + 96 = 107.
  S.MenuColors = {11, 6, 7};
  DrawFrame(0, 0, 4, 2);
  EXPECT_EQ(m.AttrAt(4, 1), 11 + 16 * 6);
}

TEST_F(PrimitivesTest, FillRectOfOneCellWritesExactlyOneCell) {
  FillRect(40, 10, 40, 10, '#', 15, 4);
  Screen expected{};
  expected[10 * 80 + 40] = platform::Cell{'#', 0x4F, false};
  EXPECT_EQ(Cells(), expected) << Picture();
}

TEST_F(PrimitivesTest, FillRectWritesEveryRowOfTheRectangle) {
  FillRect(2, 3, 5, 4, '*', 7, 0);
  // The text starts one column left of the rectangle and ends one right, so both edges are
  // checked.
  EXPECT_EQ(m.TextAt(1, 3, 6), " **** ");
  EXPECT_EQ(m.TextAt(1, 4, 6), " **** ");
  EXPECT_EQ(m.RowText(5), std::string(80, ' '));
}

TEST_F(PrimitivesTest, CursorShapes) {
  HideCursor();
  EXPECT_EQ(m.GetCursorShape(), (platform::CursorShape{0x20, 0}));
  EXPECT_TRUE(m.GetCursorShape().hidden());
  NormalCursor();
  EXPECT_EQ(m.GetCursorShape(), (platform::CursorShape{6, 8}));
}

TEST_F(PrimitivesTest, MachineServicesPassThrough) {
  SetCursorPos(12, 7);
  EXPECT_EQ(CursorColumn(), 12);
  EXPECT_EQ(CursorRow(), 7);
  m.videoMode = 7;
  EXPECT_EQ(GetVideoMode(), 7);
  m.TypeKey(keys::Alt('q'));
  EXPECT_EQ(ReadKey(), platform::MakeKey(16, 0));
  Beep();
  EXPECT_EQ(m.beeps, 1);
}

}  // namespace
}  // namespace qv::screen::test
