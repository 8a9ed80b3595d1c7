// Cell primitives and the BIOS-style operations every box is built from.
#include "screen/screen.h"

#include <algorithm>

namespace qv::screen {

// Every box is painted through the functions below, which turn a column and row into one linear
// cell offset and a colour pair into one attribute byte. They take the box colours from this
// shared instance, so a change to MenuColors shows only in what is drawn afterwards. A box is
// saved and cleared first, then drawn, then restored with the same bounds.
ScreenState S;

namespace {

using platform::M;
using platform::kCols;
using platform::kCells;

constexpr uint8_t kBlankChar = 255;  // looks blank, but marks the cell as painted

// The background fills the high four bits: 14 on 1 gives 30. A foreground of 143 carries the blink
// bit along, so 143 on 4 gives 207.
uint8_t Attr(int fore, int back) { return uint8_t(fore + 16 * back); }
uint8_t BoxAttr() { return Attr(S.MenuColors.MenuFore, S.MenuColors.MenuBack); }
// Columns are not checked against the row's end: with 80 columns, column 80 of row 0 is offset 80,
// the first cell of row 1.
int Offset(int col, int row) { return row * kCols + col; }
bool OnScreen(int offset) { return offset >= 0 && offset < kCells; }

// Frame characters (double lines).
constexpr uint8_t kVertical = 186, kHorizontal = 205;
constexpr uint8_t kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;

}  // namespace

void PutText(int col, int row, std::string_view text, int fore, int back) {
  platform::TextScreen& screen = M().Screen();
  const uint8_t attr = Attr(fore, back);
  int offset = Offset(col, row);
  for (unsigned char c : text) screen.Put(offset++, c, attr);
}

void PutCell(int col, int row, uint8_t ch, int fore, int back) {
  M().Screen().Put(Offset(col, row), ch, Attr(fore, back));
}

// With `blank` other than 1 the characters stay and only their colours change to the box's.
void SaveAndClearRect(int left, int right, int top, int bottom, SaveArea& area, int blank) {
  platform::TextScreen& screen = M().Screen();
  const uint8_t attr = BoxAttr();
  size_t i = 0;
  for (int col = left; col < right; ++col) {
    for (int row = top; row < bottom && i < area.size(); ++row) {
      const int offset = Offset(col, row);
      // A cell off the screen still takes a slot, as a default Cell, which keeps the later slots
      // in step with RestoreRect.
      const Cell old = OnScreen(offset) ? screen.cells[offset] : Cell{};
      area[i++] = old;
      screen.Put(offset, blank == 1 ? kBlankChar : old.ch, attr);
    }
  }
}

// Slots carry no coordinates, so the bounds must equal those of the save. For columns 10 to 12 and
// rows 5 to 7, slot 4 is column 11, row 6.
void RestoreRect(int left, int right, int top, int bottom, const SaveArea& area) {
  platform::TextScreen& screen = M().Screen();
  size_t i = 0;
  for (int col = left; col < right; ++col) {
    for (int row = top; row < bottom && i < area.size(); ++row) {
      const int offset = Offset(col, row);
      // The whole cell, `clear` included, so transparency comes back too.
      if (OnScreen(offset)) screen.cells[offset] = area[i];
      // Advances for skipped cells too, matching the slot the save gave them.
      ++i;
    }
  }
}

void DrawFrame(int left, int top, int right, int bottom) {
  const int fore = S.MenuColors.MenuFore, back = S.MenuColors.MenuBack;
  for (int row = top + 1; row < bottom; ++row) {
    PutCell(left, row, kVertical, fore, back);
    PutCell(right, row, kVertical, fore, back);
  }
  for (int col = left + 1; col < right; ++col) {
    PutCell(col, top, kHorizontal, fore, back);
    PutCell(col, bottom, kHorizontal, fore, back);
  }
  PutCell(left, top, kTopLeft, fore, back);
  PutCell(right, top, kTopRight, fore, back);
  PutCell(left, bottom, kBottomLeft, fore, back);
  PutCell(right, bottom, kBottomRight, fore, back);
}

void FillRect(int left, int top, int right, int bottom, uint8_t ch, int fore, int back) {
  // Both edges count, so 0 to 79 is 80 cells; a right edge before the left draws nothing.
  const int width = std::min(right - left + 1, kCols);
  if (width <= 0) return;
  const std::string line(static_cast<size_t>(width), static_cast<char>(ch));
  for (int row = top; row <= bottom; ++row) PutText(left, row, line, fore, back);
}

void SetCursorPos(int col, int row) { M().SetCursorPos(col, row); }
int CursorRow() { return M().CursorRow(); }
int CursorColumn() { return M().CursorColumn(); }
void HideCursor() { M().SetCursorShape(platform::CursorShape{0x20, 0}); }
void NormalCursor() { M().SetCursorShape(platform::CursorShape{6, 8}); }
// Only the low byte is the mode number that CheckVideoMode compares.
int GetVideoMode() { return M().VideoMode() & 0xFF; }
uint16_t ReadKey() { return M().ReadKey().value; }
void Beep() { M().Beep(); }

}  // namespace qv::screen
