// The renderer: the 80x25 cell model composited over the screen underneath,
// and the bytes that bring the terminal from what it shows to that frame. Pure:
// cells in, bytes out; the machine owns the terminal. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cells/cells.h"
#include "platform/platform.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/terminfo.h"

namespace qv::platform {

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
