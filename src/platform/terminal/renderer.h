// The renderer: the 80x25 cell model composited over the screen underneath,
// and the bytes that bring the terminal from what it shows to that frame. Pure:
// cells in, bytes out; the machine owns the terminal. Internal to platform/.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/terminfo.h"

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
// or a cluster (a glyph with its combining parts, glyphs.h).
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

// The top-left terminal cell of the 80x25 area: centred, at 0 on a small terminal.
struct Placement {
  int col = 0, row = 0;
  bool operator==(const Placement&) const = default;
};
Placement CentreOf(int termCols, int termRows);

// The ANSI palette index of a PC colour number 0..15 (PC 1 blue is ANSI 4...).
int PcColourToAnsi(int pc);
// A written cell of the model as the terminal shows it.
DisplayCell PcCell(uint8_t ch, uint8_t attr);

// `frame` becomes the screen underneath with the model's written cells over it,
// the 80x25 area placed at `at`. A wide glyph cut in half by the overlay shows
// as a blank.
void Compose(const TextScreen& model, Placement at, const Grid& under, Grid& frame);

// DECSCUSR styles the machine uses.
inline constexpr int kCursorBlock = 1;
inline constexpr int kCursorUnderline = 3;

struct CursorView {
  bool visible = true;
  int col = 0, row = 0;  // terminal cell
  int style = kCursorBlock;
  bool operator==(const CursorView&) const = default;
};
// The terminal cursor for the model's cursor: hidden for a start line with bit
// 20h, an underline for start lines 6..8, a block otherwise.
CursorView ModelCursor(int col, int row, CursorShape shape, Placement at);

class Renderer {
 public:
  explicit Renderer(TermCaps caps)
      : caps_(std::move(caps)), glyphs_(caps_.codeset, caps_.acsChars, caps_.enterAcs, caps_.exitAcs, caps_.enableAcs) {}

  // The bytes that make the terminal show `frame` and `cursor`, given what it
  // shows now; only the cells that differ are sent.
  std::string Render(const Grid& frame, const CursorView& cursor);
  // A hidden cursor waits at the top-left cell rather than after the last
  // cell drawn: a terminal made shorter then drops rows at the bottom instead
  // of scrolling the rows above the cursor into its scrollback.
  void ParkHiddenCursor(bool on) { parkHidden_ = on; }
  // Forgets what the terminal shows, so the next frame is sent whole (after a
  // resize, or when something else wrote to the terminal).
  void Invalidate() {
    valid_ = false;
    glyphs_.Forget();
  }
  // The frame as lines of text in their colours, each ended by CR LF, for the
  // terminal's main screen once the program has ended: blank rows above and
  // below and blank cells at the ends of rows are left out.
  std::string AsLines(const Grid& frame);
  const TermCaps& Caps() const { return caps_; }
  // Takes it that the terminal shows `frame` now (the resident host's child
  // drew it), so the next frame sends only the cells that differ from it.
  void Assume(const Grid& frame);
  // Colours given as red, green and blue go out so (the terminal has been
  // sent them as such already: the resident host's child wrote them), not as
  // the palette's nearest.
  void PassRgb(bool on) { passRgb_ = on; }
  // The bytes that set the terminal's pen to `s` from any pen.
  std::string PenBytes(const Style& s) const;
  // The bytes that write a cell `width` columns wide in its pen, from any
  // pen and character set.
  std::string CellBytes(const DisplayCell& c, int width) const;

 private:
  struct Pen {
    bool known = false;
    int col = 0, row = 0;
  };
  void Reset(const Grid& frame);
  void DrawRow(const Grid& frame, int row, std::string& out);
  void MoveTo(const Grid& frame, int col, int row, std::string& out);
  void SetStyle(const Style& s, std::string& out);
  std::string ColourBytes(const Colour& c, bool fore, bool& needBold) const;
  void PlaceCursor(const CursorView& cursor, std::string& out);

  // A cell's glyph; `width` cells wide.
  void PutGlyph(char32_t ch, int width, std::string& out);

  TermCaps caps_;
  GlyphWriter glyphs_;
  bool valid_ = false;
  bool passRgb_ = false;
  Grid shown_;
  Pen pen_;
  bool styleKnown_ = false;
  Style style_;
  int cursorVisible_ = -1;  // -1 unknown
  bool parkHidden_ = false;
  int cursorStyle_ = -1;
};

}  // namespace qv::platform
