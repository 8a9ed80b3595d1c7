// The cells of the screen underneath, kept cheap to scroll: the rows form a
// ring, so scrolling the whole screen moves the ring's origin instead of the
// cells (one row blanked per line, whatever the terminal's size), and a
// scroll region moves row indices, never cells. No scrollback is kept: where
// the host relays the child's bytes, the real terminal keeps its own.
// Internal to platform/.
#pragma once

#include <vector>

#include "platform/cells/cells.h"

namespace qv::platform {

class RingGrid {
 public:
  RingGrid() = default;
  RingGrid(int cols, int rows, const DisplayCell& blank) { Reset(cols, rows, blank); }

  // Every cell becomes `blank`.
  void Reset(int cols, int rows, const DisplayCell& blank);
  // A new size keeping the cells of the top-left corner that still fit; cells
  // that come in are `blank`.
  void Resize(int cols, int rows, const DisplayCell& blank);

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  // The cells of a row, left to right. Pre: 0 <= row < Rows().
  DisplayCell* Row(int row) { return &cells_[size_t(map_[Slot(row)]) * size_t(cols_)]; }
  const DisplayCell* Row(int row) const { return &cells_[size_t(map_[Slot(row)]) * size_t(cols_)]; }
  DisplayCell& At(int col, int row) { return Row(row)[col]; }
  const DisplayCell& At(int col, int row) const { return Row(row)[col]; }

  // Moves the contents of rows [top, bottom) up by `n` rows (down for a
  // negative `n`); the rows left behind become `blank`.
  void ScrollRows(int top, int bottom, int n, const DisplayCell& blank);
  // Copies a rectangle of `cols` x `rows` cells from (srcCol, srcRow) to
  // (destCol, destRow); the two may overlap. Used where a move is not a whole
  // row's (inserted and deleted characters, side margins).
  void MoveRect(int destCol, int destRow, int srcCol, int srcRow, int cols, int rows);
  void Blank(int col, int row, int cols, const DisplayCell& blank);

  // The screen in reading order, as the renderer takes it.
  void CopyTo(Grid& out) const;

 private:
  // The ring slot of a screen row.
  int Slot(int row) const { return origin_ + row < rows_ ? origin_ + row : origin_ + row - rows_; }

  int cols_ = 0, rows_ = 0;
  int origin_ = 0;           // the slot of screen row 0
  std::vector<int> map_;     // slot -> storage row
  std::vector<DisplayCell> cells_;
  std::vector<int> scratch_;  // reused by region scrolls
  // A row of the blank last asked for: a row blanked on every line that
  // scrolls is one copy of it, not a fill cell by cell.
  std::vector<DisplayCell> blankRow_;
};

}  // namespace qv::platform
