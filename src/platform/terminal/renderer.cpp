#include "platform/terminal/renderer.h"

#include <algorithm>

#include "platform/cells/cp437.h"

namespace qv::platform {

namespace {

// PC colour order is blue-green-red in the low bits; ANSI is red-green-blue.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Never equal to a real cell: marks what the terminal shows as unknown.
const DisplayCell kUnknownCell{0xFFFFFFFF, 1, {}};
// A cell of a line cleared whole in the default colours.
const DisplayCell kClearedCell{U' ', 1, {}, true};

// Moving right over this many unchanged cells costs less than a cursor address.
constexpr int kMaxSkipByRewrite = 4;

// Nearest of the 256-colour cube's levels 0, 95, 135, 175, 215 and 255: 114 gives 1, 115 gives 2,
// 255 gives 5.
int CubeLevel(uint8_t v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }

int RgbToIndex(const Colour& c, int colours) {
  // The cube starts after the 16 base colours: RGB 255,135,0 has levels 5, 2, 0 and gives 16 + 180
  // + 12 = 208.
  if (colours >= 256) return 16 + 36 * CubeLevel(c.r) + 6 * CubeLevel(c.g) + CubeLevel(c.b);
  int i = (c.r > 127 ? 1 : 0) | (c.g > 127 ? 2 : 0) | (c.b > 127 ? 4 : 0);
  return i;
}

// A wide glyph is a cell of width 2 followed by one of width 0. When one half has been
// overwritten, the other becomes a space in its own style. DrawRow relies on this pairing when it
// reads the cell to the right.
void FixWideCells(Grid& g, int row) {
  for (int col = 0; col < g.cols; ++col) {
    DisplayCell& c = g.At(col, row);
    bool brokenLeft = c.width == 2 && (col + 1 >= g.cols || g.At(col + 1, row).width != 0);
    bool brokenRight = c.width == 0 && (col == 0 || g.At(col - 1, row).width != 2);
    if (brokenLeft || brokenRight) {
      c.ch = ' ';
      c.width = 1;
    }
  }
}

}  // namespace

Placement CentreOf(int termCols, int termRows) {
  return Placement{std::max(0, (termCols - kCols) / 2), std::max(0, (termRows - kRows) / 2)};
}

// Only the low three bits are reordered; bit 3, brightness, stays: PC 9 becomes 4 + 8 = 12.
int PcColourToAnsi(int pc) { return kPcToAnsi[pc & 7] + (pc & 8); }

DisplayCell PcCell(uint8_t ch, uint8_t attr) {
  DisplayCell d;
  d.ch = Cp437ToUnicode(ch);
  d.style.fore = Colour::Palette(PcColourToAnsi(attr & 0x0F));
  // Bit 7 is blink, so the background has three bits: attribute 9Eh gives foreground 11,
  // background 4 and blink.
  d.style.back = Colour::Palette(PcColourToAnsi((attr >> 4) & 0x07));
  d.style.blink = (attr & 0x80) != 0;
  return d;
}

void Compose(const TextScreen& model, Placement at, const Grid& under, Grid& frame) {
  frame = under;
  int rows = std::min(kRows, under.rows - at.row);
  int cols = std::min(kCols, under.cols - at.col);
  for (int r = std::max(0, -at.row); r < rows; ++r) {
    bool touched = false;
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = model.cells[r * kCols + c];
      // A clear cell lets the background grid show through.
      if (cell.clear) continue;
      frame.At(at.col + c, at.row + r) = PcCell(cell.ch, cell.attr);
      touched = true;
    }
    if (touched) FixWideCells(frame, at.row + r);
  }
}

CursorView ModelCursor(int col, int row, CursorShape shape, Placement at) {
  CursorView v;
  v.visible = !shape.hidden();
  v.col = at.col + col;
  v.row = at.row + row;
  v.style = (shape.start >= 6 && shape.start <= 8) ? kCursorUnderline : kCursorBlock;
  return v;
}

std::string Renderer::Render(const Grid& frame, const CursorView& cursor) {
  std::string out;
  // After a size change the old record no longer lines up; Reset fills it with unknown cells, so
  // the whole frame is drawn.
  if (!valid_ || shown_.cols != frame.cols || shown_.rows != frame.rows) Reset(frame);
  for (int row = 0; row < frame.rows; ++row) {
    const size_t first = size_t(row) * size_t(frame.cols);
    if (SameCells(frame.cells.data() + first, shown_.cells.data() + first, size_t(frame.cols))) continue;
    DrawRow(frame, row, out);
  }
  PlaceCursor(cursor, out);
  return out;
}

void Renderer::Reset(const Grid& frame) {
  glyphs_.Forget();
  shown_.Resize(frame.cols, frame.rows, kUnknownCell);
  pen_ = Pen{};
  styleKnown_ = false;
  // -1 matches neither hidden nor shown, so the next PlaceCursor sends the state whatever it is.
  cursorVisible_ = -1;
  cursorStyle_ = -1;
  valid_ = true;
}

void Renderer::DrawRow(const Grid& frame, int row, std::string& out) {
  // A terminal keeps how far a row was written (a copy of the line ends
  // there) until the whole line is cleared: cells written and then erased
  // again still count. Where the erased cells that end the row change, the
  // line is cleared whole and written again up to them.
  int tail = frame.cols;
  while (tail > 0 && frame.At(tail - 1, row).erased) --tail;
  if (tail < frame.cols && !caps_.clearLine.empty()) {
    bool changed = false;
    for (int col = tail; col < frame.cols && !changed; ++col) changed = !(frame.At(col, row) == shown_.At(col, row));
    if (changed) {
      MoveTo(frame, 0, row, out);
      SetStyle(Style{}, out);
      out += caps_.clearLine;
      for (int col = 0; col < frame.cols; ++col) shown_.At(col, row) = kClearedCell;
    }
  }
  for (int col = 0; col < frame.cols; ++col) {
    const DisplayCell& c = frame.At(col, row);
    if (c.width == 0) continue;  // the right half of a wide glyph goes out with its left half
    bool same = c == shown_.At(col, row) && (c.width == 1 || frame.At(col + 1, row) == shown_.At(col + 1, row));
    if (same) continue;
    if (c.erased) {
      // Erased cells are erased again, in their background: written spaces
      // would be copied with the line and take the pen's other attributes.
      // In the row's erased end a run is erased to the end of the line
      // (what follows it is erased again after it).
      int end = col + 1;
      while (end < frame.cols && frame.At(end, row).erased && frame.At(end, row).style == c.style) ++end;
      const bool toEnd = col >= tail && !caps_.clearToEol.empty();
      if (toEnd || !caps_.eraseChars.empty()) {
        MoveTo(frame, col, row, out);
        SetStyle(c.style, out);
        out += toEnd ? caps_.clearToEol : TermParam(caps_.eraseChars, end - col);
        for (int k = col; k < (toEnd ? frame.cols : end); ++k) shown_.At(k, row) = c;
        col = end - 1;  // the terminal's cursor stays where the erase began
        continue;
      }
    }
    MoveTo(frame, col, row, out);
    SetStyle(c.style, out);
    PutGlyph(c.ch, c.width, out);
    shown_.At(col, row) = c;
    if (c.width == 2) shown_.At(col + 1, row) = frame.At(col + 1, row);
    pen_.col += c.width;
    // At the right margin the terminal may wrap or wait; don't guess which.
    if (pen_.col >= frame.cols) pen_.known = false;
  }
}

void Renderer::MoveTo(const Grid& frame, int col, int row, std::string& out) {
  if (pen_.known && pen_.row == row && pen_.col == col) return;
  if (pen_.known && pen_.row == row && col > pen_.col && col - pen_.col <= kMaxSkipByRewrite && styleKnown_) {
    bool cheap = true;
    for (int c = pen_.col; c < col && cheap; ++c) {
      const DisplayCell& d = frame.At(c, row);
      cheap = d == shown_.At(c, row) && d.width == 1 && !d.erased && d.style == style_;
    }
    if (cheap) {
      for (int c = pen_.col; c < col; ++c) PutGlyph(frame.At(c, row).ch, 1, out);
      pen_.col = col;
      return;
    }
  }
  glyphs_.Leave(out);
  out += caps_.MoveTo(row, col);
  pen_ = Pen{true, col, row};
}

void Renderer::PutGlyph(char32_t ch, int width, std::string& out) {
  glyphs_.Put(out, ch);
  // A wide glyph shown as a narrow stand-in keeps the row's columns.
  if (width == 2 && !glyphs_.Utf8()) glyphs_.Put(out, ' ');
}

std::string Renderer::ColourBytes(const Colour& c, bool fore, bool& needBold) const {
  if (c.kind == Colour::Default) return "";
  if (c.kind == Colour::Rgb && passRgb_) {
    return std::string(fore ? "\x1b[38;2;" : "\x1b[48;2;") + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
           std::to_string(c.b) + "m";
  }
  int index = c.kind == Colour::Rgb ? RgbToIndex(c, caps_.colours) : c.index;
  if (index >= caps_.colours && index >= 8 && index < 16 && caps_.colours >= 8) {
    // Eight-colour terminals show the bright half of the palette as bold.
    if (fore) needBold = true;
    index -= 8;
  }
  if (index >= caps_.colours) return "";
  return fore ? caps_.Fore(index) : caps_.Back(index);
}

std::string Renderer::PenBytes(const Style& s) const {
  bool needBold = s.bold;
  std::string colours = ColourBytes(s.fore, true, needBold) + ColourBytes(s.back, false, needBold);
  std::string out = caps_.resetAttrs;
  if (needBold) out += caps_.bold;
  if (s.underline) out += caps_.underline;
  if (s.italic) out += caps_.italic;
  if (s.blink) out += caps_.blink;
  if (s.reverse) out += caps_.reverse;
  if (s.faint) out += caps_.dim;
  if (s.strike) out += caps_.strike;
  if (s.conceal) out += caps_.invisible;
  return out + colours;
}

std::string Renderer::CellBytes(const DisplayCell& c, int width) const {
  std::string out = PenBytes(c.style);
  GlyphWriter glyphs = glyphs_;
  glyphs.Forget();
  glyphs.Put(out, c.ch);
  if (width == 2 && !glyphs.Utf8()) glyphs.Put(out, ' ');
  glyphs.Leave(out);
  return out;
}

void Renderer::SetStyle(const Style& s, std::string& out) {
  if (styleKnown_ && s == style_) return;
  glyphs_.Leave(out);
  out += PenBytes(s);
  style_ = s;
  styleKnown_ = true;
}

// Takes the frame as already on display, so the next Render of that size sends only differences.
// Pen, style and cursor remain unknown and are sent afresh.
void Renderer::Assume(const Grid& frame) {
  glyphs_.Forget();
  shown_ = frame;
  pen_ = Pen{};
  styleKnown_ = false;
  cursorVisible_ = -1;
  cursorStyle_ = -1;
  valid_ = true;
}

namespace {
// A space with a background colour or any other attribute counts as content, so AsLines does not
// trim it.
bool IsBlank(const DisplayCell& c) { return c.ch == ' ' && c.style == Style{}; }
bool RowIsBlank(const Grid& frame, int row) {
  for (int col = 0; col < frame.cols; ++col)
    if (!IsBlank(frame.At(col, row))) return false;
  return true;
}
}  // namespace

std::string Renderer::AsLines(const Grid& frame) {
  int first = 0, last = frame.rows - 1;
  while (first <= last && RowIsBlank(frame, first)) ++first;
  while (last >= first && RowIsBlank(frame, last)) --last;
  std::string out;
  styleKnown_ = false;
  for (int row = first; row <= last; ++row) {
    int end = frame.cols;
    while (end > 0 && IsBlank(frame.At(end - 1, row))) --end;
    for (int col = 0; col < end; ++col) {
      const DisplayCell& c = frame.At(col, row);
      if (c.width == 0) continue;
      SetStyle(c.style, out);
      PutGlyph(c.ch, c.width, out);
    }
    glyphs_.Leave(out);
    // Attributes are reset before the line break so that no colour carries into the next line; the
    // style is then unknown and sent again.
    out += caps_.resetAttrs;
    styleKnown_ = false;
    out += "\r\n";
  }
  // These lines landed wherever the terminal's cursor stood, so shown_ no longer describes the
  // display.
  Invalidate();
  return out;
}

void Renderer::PlaceCursor(const CursorView& cursor, std::string& out) {
  glyphs_.Leave(out);
  // A cursor on a row the terminal does not show (the one left out at 24
  // rows) is hidden rather than clamped onto another.
  const bool shown = cursor.row >= 0 && cursor.row < shown_.rows && cursor.col >= 0 && cursor.col < shown_.cols;
  if (!cursor.visible || !shown) {
    if (cursorVisible_ != 0) out += caps_.hideCursor;
    cursorVisible_ = 0;
    if (parkHidden_ && (!pen_.known || pen_.col != 0 || pen_.row != 0)) {
      out += caps_.MoveTo(0, 0);
      pen_ = Pen{true, 0, 0};
    }
    return;
  }
  if (!pen_.known || pen_.col != cursor.col || pen_.row != cursor.row) {
    out += caps_.MoveTo(cursor.row, cursor.col);
    pen_ = Pen{true, cursor.col, cursor.row};
  }
  if (cursorStyle_ != cursor.style) out += caps_.CursorStyle(cursor.style);
  cursorStyle_ = cursor.style;
  if (cursorVisible_ != 1) out += caps_.showCursor;
  cursorVisible_ = 1;
}

}  // namespace qv::platform
