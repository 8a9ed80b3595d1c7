// The screen underneath: a model of the terminal the program underneath (a
// command, or the resident child shell) writes to. libvterm's state layer
// parses the bytes; its callbacks keep a grid of our own whose rows scroll as
// a ring (ring_grid.h), so a scrolled line costs one blanked row however large
// the terminal. It takes bytes and reports damage; the host owns every file
// descriptor. Internal to platform/.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cells/cells.h"
#include "platform/host/parser_shadow.h"
#include "platform/host/ring_grid.h"

struct VTerm;
struct VTermState;

namespace qv::platform {

// What the child is told it runs on where its bytes go to the model only (a
// command of the foreground run): the terminal type libvterm emulates.
inline constexpr const char* kChildTerm = "xterm-256color";

class VtermScreen {
 public:
  // A changed rectangle of cells: [col, col + cols) x [row, row + rows).
  using DamageFn = std::function<void(int col, int row, int cols, int rows)>;

  VtermScreen(int cols, int rows);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Output of the program underneath, of any length: libvterm is handed at
  // most kWriteChunk bytes a call, since it keeps a run of text on its stack.
  // The damage it did is reported when the bytes are parsed: per row, the
  // span of columns written.
  void Write(std::string_view bytes);
  static constexpr size_t kWriteChunk = 64 * 1024;
  // Runs of plain text are put into the cells directly, libvterm only told
  // where its cursor went (on unless a test compares with libvterm putting
  // every glyph itself, and never over a libvterm whose parser the shadow
  // does not follow).
  void PutPlainTextItself(bool on) { putPlainText_ = on && kParserMirrored; }
#ifdef QVR_VTERM_PARSER_MIRRORED
  static constexpr bool kParserMirrored = true;
#else
  static constexpr bool kParserMirrored = false;
#endif
  static constexpr size_t kMinPlainRun = 8;
  // Keeps the content; reports no damage (the overlay stays as it is).
  void Resize(int cols, int rows);
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

  void OnDamage(DamageFn fn) { onDamage_ = std::move(fn); }
  void OnBell(std::function<void()> fn) { onBell_ = std::move(fn); }
  // Off where a real terminal sees the same bytes and answers the child itself
  // (the resident host): the model's own answers are then dropped.
  void AnswerQueries(bool on) { answer_ = on; }
  // Off where a real terminal sees the same bytes and shows the reverse
  // screen (DECSCNM) itself: the cells then keep the attributes written.
  void ShowReverseScreen(bool on) { showReverse_ = on; }

  // The cells as the renderer takes them; `out` is resized to the screen.
  void Fill(Grid& out) const;
  // The cell grid of the screen now showing (main or alternate).
  const RingGrid& Cells() const { return *active_; }
  // True while the alternate screen shows.
  bool AltScreen() const { return active_ == &alt_; }
  // Counts every change of the cells, so a caller can tell whether a copy is stale.
  uint64_t Generation() const { return generation_; }
  // The program's own cursor, where the terminal should show it during a command.
  CursorView Cursor() const;
  // The shape the program asked for (DECSCUSR value: 1, 2 block, 3, 4
  // underline, 5, 6 bar); 0 while it has asked for none.
  int CursorStyleAsked() const { return cursorAsked_; }
  // True while the glyph at the cursor, in the last column, waits to wrap:
  // the next glyph goes to the start of the next row.
  bool WrapPending() const { return wrapPending_; }
  // The pen the program writes with now.
  const Style& Pen() const { return pen_; }
  // The cursor the program saved (DECSC, CSI s) since the start or the last
  // reset, and what was saved with it.
  struct SavedCursor {
    int col = 0, row = 0;
    Style pen;
    bool origin = false;
    ParserShadow::Sets sets;
  };
  std::optional<SavedCursor> Saved() const;
  // The scroll region's rows: [RegionTop(), RegionEnd()).
  int RegionTop() const { return regionTop_; }
  int RegionEnd() const { return regionBottom_ > -1 ? regionBottom_ : rows_; }
  // The text of a row (trailing blanks dropped), UTF-8.
  std::string RowText(int row) const;

  // Encodes a BIOS key for the program underneath as its terminal modes want
  // it; the bytes join the replies.
  void SendKey(uint16_t key, uint8_t shiftByte);
  // True while the program has asked for application cursor keys (DECCKM),
  // so the real terminal can be put in the same mode and its bytes pass on unchanged.
  bool ApplicationCursorKeys();
  // Bytes for the program underneath: its terminal's answers to its queries
  // and the encoded keys. Taken once.
  std::string TakeToChild();
  bool ToChildWaiting() const { return !toChild_.empty(); }

 private:
  friend struct VtermCallbacks;

  struct VtermPen {
    bool bold = false;
    int underline = 0;  // 1 single, 2 double, 3 curly
    bool italic = false, blink = false, reverse = false, strike = false;
    int font = 0;
    Colour fore, back;
    bool operator==(const VtermPen&) const = default;
  };

  DisplayCell Blank() const;
  void Damage(int row, int col, int endCol);
  void DamageRows(int top, int bottom);
  void ReportDamage();
  // The columns libvterm gives a glyph (its UTF-8 bytes).
  int GlyphWidth(std::string_view glyph);
  // A mark (the UTF-8 character at `at`) that libvterm would take on its
  // own while a wrap waits is joined to the glyph waiting: how many bytes
  // were so taken (none if they are no such mark).
  size_t JoinMarkAtWrap(std::string_view bytes, size_t at);
  // Every UTF-8 character is fed on its own where a mark may need joining
  // (a designated set) or a wide glyph a look of its own (no autowrap).
  void GlyphStops();
  // Fills libvterm's store of the saved cursor with the state a reset left.
  void SaveResetCursor();
  // Answers a status request the screen dropped.
  void RefuseStatusRequest();
  // Hands bytes to libvterm in one call.
  void Feed(std::string_view bytes);
  // Puts a run of plain text (the shadow stopped at it, libvterm has taken
  // everything before it) where it can: how many of its bytes are dealt with,
  // and whether libvterm has taken them or they stay for its next call.
  struct PlainRunResult {
    size_t consumed;
    bool handedOn;
  };
  PlainRunResult PutPlainRun(std::string_view run);
  // The SGR attributes libvterm does not keep, from an SGR's parameters.
  void PenExtras(std::string_view params);
  // The cursor: the screen's own while behind, else libvterm's.
  struct Where {
    int row, col;
  };
  Where CursorAt() const;
  // True where the screen may follow text, pen changes and line ends itself,
  // leaving libvterm behind: outside origin mode and side margins, whose
  // cursor addresses the catching up would have to mind, and on lines of
  // one size (libvterm holds its cursor to a double-width line's half at
  // every sequence it takes).
  bool MayFallBehind() const {
    return putPlainText_ && !origin_ && !leftRightMargins_ && !shadow_.LineSizesSet();
  }
  void FallBehind();
  // Tells libvterm, in a call of its own, of all it was not told while
  // behind: the last glyph (put again where it stood, its cells kept), the
  // pen, the cursor.
  void CatchUp();
  // The SGR whose final byte is at `at` (its escape at or after `fed`) as the
  // screen's own, what came before it handed on first; false where libvterm
  // must take it (parameters it does not take alike, or a sequence cut).
  bool OwnPen(std::string_view bytes, size_t fed, size_t at);
  // A CR or LF while behind, where it only moves the cursor or scrolls the
  // region; false where libvterm must take it.
  bool OwnLineEnd(char c);
  // An SGR's parameters, where every one is of those the screen takes as
  // libvterm and PenExtras together take them (false for any other); and
  // what they do to a pen and to libvterm's parts of it.
  struct SgrArgs {
    int args[ParserShadow::kMaxCsiParameters + 1];
    int count;
  };
  static bool ParseSgr(std::string_view params, SgrArgs& out);
  // Where, in an SGR's parameters, a colour (38, 48) begins whose parameters
  // end before it does; npos if none.
  static size_t ColourCutShort(std::string_view params);
  static void ApplySgr(const SgrArgs& sgr, Style& pen, VtermPen& vt);
  // The SGR that brings libvterm's pen to the one it should have.
  std::string PenCatchUp() const;
  // The DEC private modes libvterm does not report (autowrap), from a set or reset.
  // True where it restored the cursor (1048 or 1049 reset).
  bool ModeExtras(std::string_view params, bool set);
  // A scroll region set (DECSTBM, its parameters given): its rows [top,
  // bottom) as libvterm keeps them, or nothing where terminals ignore it.
  std::optional<std::pair<int, int>> RegionOf(std::string_view params) const;
  // What to hand libvterm instead of a CUU, CUD, CNL or CPL (final byte and
  // parameters given) it would move past a margin; empty where it moves as a
  // terminal does.
  std::string BoundedMove(char final, std::string_view params) const;
  // What to hand libvterm instead of a CUP, HVP or VPA (final byte and
  // parameters given) while it is kept out of origin mode: the move as
  // origin mode makes it, from the region's top.
  std::string RowMoveInOrigin(char final, std::string_view params) const;
  // Keeps libvterm out of origin mode while the program's is on and the
  // cursor stands outside the scroll region (a restore put it there), and
  // puts it back in once the cursor is inside: libvterm holds the cursor to
  // the region at the end of every CSI it takes in origin mode, where
  // terminals leave it outside until a move by row.
  void KeepOriginOutside();
  // Blanks what is left of wide glyphs cut by writing cells [col, end) of
  // `row`; returns the cells changed, with [col, end): [first, last).
  std::pair<int, int> BreakWideGlyphs(DisplayCell* row, int col, int end);
  // Follows a CSI too long for libvterm to its end (or `end`) without handing
  // it on; returns where it stopped, with everything before handed on.
  size_t DropCsi(std::string_view bytes, size_t at, size_t end);

  VTerm* vt_;
  VTerm* probe_ = nullptr;  // made when first needed, for GlyphWidth
  VTermState* state_;
  int cols_, rows_;
  RingGrid primary_, alt_;
  RingGrid* active_ = &primary_;
  Style pen_;
  bool reverseScreen_ = false;  // DECSCNM
  bool cursorVisible_ = true;
  int cursorShape_ = 1;         // libvterm's shape numbers
  bool cursorBlink_ = true;
  int cursorAsked_ = 0;
  bool started_ = false;        // past the reset of the constructor
  bool answer_ = true;
  bool showReverse_ = true;
  bool keying_ = false;         // encoding a key: its bytes are always kept
  uint64_t generation_ = 0;
  // Damage not yet reported: per row, [first, end) columns; first >= end when none.
  std::vector<int> damageFirst_, damageEnd_;
  bool damaged_ = false;
  bool allDamaged_ = false;  // every row, as after a scroll of the whole screen
  ParserShadow shadow_;
  bool putPlainText_ = kParserMirrored;
  bool droppingCsi_ = false;  // inside a CSI too long for libvterm
  int lastGlyphWidth_ = 0;    // of the glyph libvterm put last (0: none yet)
  bool autowrap_ = true;      // DECAWM
  bool origin_ = false;       // DECOM
  bool vtOriginOff_ = false;  // DECOM on, but off in libvterm (KeepOriginOutside)
  bool leftRightMargins_ = false;  // DECLRMM
  // A cursor saved (DECSC) since the start or the last reset, with the pen's
  // parts libvterm does not keep.
  bool saved_ = false, savedFaint_ = false, savedConceal_ = false, savedOrigin_ = false;
  ParserShadow::Sets savedSets_;
  int savedCol_ = 0, savedRow_ = 0;  // where, for a terminal that must be given it again
  Style savedPen_;
  bool resetSeen_ = false;  // libvterm reset its state in the call just made
  struct CursorLook {
    bool visible;
    int shape;
    bool blink;
    int asked;
  };
  int regionTop_ = 0, regionBottom_ = -1;  // the scroll region's rows [top, bottom); -1: to the last
  bool lineDrawing_ = false;  // text shows in DEC's line-drawing set
  bool wrapPending_ = false;
  bool wideAtEdge_ = false;  // the glyph just put was wide, in the last two columns, without autowrap
  int wrapRow_ = -1, wrapCol_ = -1;  // where the glyph that may wait to wrap stands
  // Behind: libvterm has not been told of text the screen put, of pen
  // changes or of line ends (most output is those, and libvterm's work on
  // them was most of a host's). The cursor is then the screen's, and the
  // glyph libvterm would join a mark to or repeat may be one it never saw.
  bool behind_ = false;
  int curRow_ = 0, curCol_ = 0;
  bool glyphOwed_ = false;
  int glyphRow_ = 0, glyphCol_ = 0;
  char glyphByte_ = 0;
  // The pen's parts libvterm keeps: as it has them, and as it should.
  VtermPen vtPen_, vtPenWanted_;
  DamageFn onDamage_;
  std::function<void()> onBell_;
  std::string toChild_;
  std::string cutChar_;  // the start of a character whose rest has not come yet
  bool escWaits_ = false;  // an ESC that ended a call, for the start of the next
};

}  // namespace qv::platform
