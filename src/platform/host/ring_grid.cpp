/*
 * Keeps a screen of cells whose rows are reached through an index, so that a vertical scroll of
 * full-width rows changes the index and blanks the rows that come free instead of copying cells.
 * Reset sets up storage, index and origin together, and the other methods go through Row for a
 * screen row's cells. CopyTo lays them out again in screen order.
 */
#include "platform/host/ring_grid.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace qv::platform {

void RingGrid::Reset(int cols, int rows, const DisplayCell& blank) {
  cols_ = std::max(cols, 1);
  rows_ = std::max(rows, 1);
  origin_ = 0;
  map_.resize(size_t(rows_));
  std::iota(map_.begin(), map_.end(), 0);
  cells_.assign(size_t(cols_) * size_t(rows_), blank);
}

// Keeps the top left corner; rows and columns past the new size are lost.
void RingGrid::Resize(int cols, int rows, const DisplayCell& blank) {
  RingGrid next(cols, rows, blank);
  const int keepCols = std::min(cols_, next.cols_), keepRows = std::min(rows_, next.rows_);
  for (int r = 0; r < keepRows; ++r) std::copy_n(Row(r), keepCols, next.Row(r));
  *this = std::move(next);
}

void RingGrid::ScrollRows(int top, int bottom, int n, const DisplayCell& blank) {
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_);
  const int height = bottom - top;
  if (height <= 0 || n == 0) return;
  // Nothing survives such a scroll, and the turns below count on n being smaller than the height.
  if (n >= height || -n >= height) {
    for (int r = top; r < bottom; ++r) Blank(0, r, cols_, blank);
    return;
  }
  if (top == 0 && bottom == rows_) {
    // The whole screen: the ring turns; the rows that leave at one edge come
    // back, blanked, at the other.
    origin_ = ((origin_ + n) % rows_ + rows_) % rows_;
  } else {
    // A region: its row indices turn among themselves.
    const int shift = n > 0 ? n : height + n;
    // Gathered aside first, as writing in place would overwrite indices still to be read. With
    // height 5 and n = -2, shift is 3: the old top row lands two rows down.
    scratch_.resize(size_t(height));
    for (int i = 0; i < height; ++i) scratch_[size_t(i)] = map_[size_t(Slot(top + (i + shift) % height))];
    for (int i = 0; i < height; ++i) map_[size_t(Slot(top + i))] = scratch_[size_t(i)];
  }
  const int first = n > 0 ? bottom - n : top, count = n > 0 ? n : -n;
  for (int r = first; r < first + count; ++r) Blank(0, r, cols_, blank);
}

void RingGrid::MoveRect(int destCol, int destRow, int srcCol, int srcRow, int cols, int rows) {
  if (cols <= 0 || rows <= 0) return;
  auto copyRow = [&](int i) {
    // Rows are distinct storage unless source and destination are the same row.
    std::memmove(static_cast<void*>(Row(destRow + i) + destCol), Row(srcRow + i) + srcCol,
                 size_t(cols) * sizeof(DisplayCell));
  };
  // Moving down, the last row goes first, or overlapping source rows would be overwritten before
  // they are copied.
  if (destRow > srcRow) {
    for (int i = rows - 1; i >= 0; --i) copyRow(i);
  } else {
    for (int i = 0; i < rows; ++i) copyRow(i);
  }
}

void RingGrid::Blank(int col, int row, int cols, const DisplayCell& blank) {
  if (cols < 16 || cols > cols_) {
    FillCells(Row(row) + col, size_t(std::max(cols, 0)), blank);
    return;
  }
  // One value fills the whole template, so its first cell tells whether it still matches.
  if (blankRow_.size() != size_t(cols_) || !(blankRow_[0] == blank)) blankRow_.assign(size_t(cols_), blank);
  std::memcpy(static_cast<void*>(Row(row) + col), blankRow_.data(), size_t(cols) * sizeof(DisplayCell));
}

void RingGrid::CopyTo(Grid& out) const {
  if (out.cols != cols_ || out.rows != rows_) out.Resize(cols_, rows_);
  for (int r = 0; r < rows_; ++r) std::copy_n(Row(r), cols_, out.cells.begin() + ptrdiff_t(r) * cols_);
}

}  // namespace qv::platform
