// The cells of a terminal as both back ends keep them: the screen underneath
// (host/) writes them, the renderer (terminal/) draws them. A room of its own
// below both, standing on nothing: the cell and its pen, a grid of cells, the
// terminal cursor. Internal to platform/.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace qv::platform {

struct Colour {
  enum Kind : uint8_t { Default, Indexed, Rgb };
  Kind kind = Default;
  uint8_t index = 0;  // ANSI palette index when Indexed
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
  static Colour Palette(int i) { return Colour{Indexed, uint8_t(i)}; }
};

struct Style {
  Colour fore, back;
  bool bold = false, underline = false, italic = false, blink = false, reverse = false;
  bool faint = false, strike = false, conceal = false;
  bool operator==(const Style&) const = default;
};

// One cell of the terminal. A wide glyph takes two cells: the left one has
// width 2, the right one width 0 and is drawn with it. `ch` is a code point,
// or a cluster (a glyph with its combining parts, clusters.h).
struct DisplayCell {
  char32_t ch = ' ';
  uint8_t width = 1;
  Style style;
  // Erased rather than written (a terminal keeps only the background of an
  // erased cell, and a copy of its line ends before erased cells at its end).
  bool erased = false;
  // Every frame compares whole rows of these: as bytes it is a few wide
  // loads, member by member it is twenty compares a cell.
  bool operator==(const DisplayCell& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
// No padding and no two representations of one value, so bytes equal is cells equal.
static_assert(std::has_unique_object_representations_v<DisplayCell>);

inline bool SameCells(const DisplayCell* a, const DisplayCell* b, size_t n) {
  return std::memcmp(a, b, n * sizeof *a) == 0;
}

// Writes `n` copies of `c` as whole words: assigned member by member a cell
// takes a store per field, and rows of them are filled on every line of output.
inline void FillCells(DisplayCell* to, size_t n, const DisplayCell& c) {
  static_assert(sizeof(DisplayCell) == 3 * sizeof(uint64_t));
  uint64_t w[3];
  std::memcpy(w, &c, sizeof w);
  const size_t first = n < 8 ? n : 8;
  for (size_t i = 0; i < first; ++i) std::memcpy(static_cast<void*>(to + i), w, sizeof w);
  // A row: the cells written so far copied after themselves, doubling.
  for (size_t done = first; done < n;) {
    const size_t k = done < n - done ? done : n - done;
    std::memcpy(static_cast<void*>(to + done), to, k * sizeof *to);
    done += k;
  }
}

// Writes the cells of `n` ASCII glyphs, text[0..n), in `pen`'s look: the
// cell put as three words with the glyph in the first, a few instructions a
// cell (most text comes in runs of a few words between colour changes).
inline void PutAsciiCells(DisplayCell* to, const char* text, size_t n, const DisplayCell& pen) {
  static_assert(sizeof(DisplayCell) == 3 * sizeof(uint64_t) && offsetof(DisplayCell, ch) == 0);
  DisplayCell blank = pen;
  blank.ch = 0;
  uint64_t w[3];
  std::memcpy(w, &blank, sizeof w);
  auto put = [&](size_t i) {
    const uint64_t ch = static_cast<unsigned char>(text[i]);
    const uint64_t first = w[0] | (std::endian::native == std::endian::little ? ch : ch << 32);
    std::memcpy(static_cast<void*>(to + i), &first, sizeof first);
    std::memcpy(reinterpret_cast<char*>(to + i) + sizeof first, w + 1, 2 * sizeof first);
  };
  // (Four a round: the loop's own count and test cost as much as a cell.)
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    put(i);
    put(i + 1);
    put(i + 2);
    put(i + 3);
  }
  for (; i < n; ++i) put(i);
}

struct Grid {
  int cols = 0, rows = 0;
  std::vector<DisplayCell> cells;

  void Resize(int c, int r, DisplayCell fill = {}) {
    cols = c;
    rows = r;
    cells.assign(size_t(c) * size_t(r), fill);
  }
  DisplayCell& At(int col, int row) { return cells[size_t(row) * cols + col]; }
  const DisplayCell& At(int col, int row) const { return cells[size_t(row) * cols + col]; }
};

// DECSCUSR styles the machine uses.
inline constexpr int kCursorBlock = 1;
inline constexpr int kCursorUnderline = 3;

struct CursorView {
  bool visible = true;
  int col = 0, row = 0;  // terminal cell
  int style = kCursorBlock;
  bool operator==(const CursorView&) const = default;
};

}  // namespace qv::platform
