// Follows libvterm's parser over the bytes the screen underneath hands it, so
// the screen can tell where a run of plain text starts that libvterm would put
// one glyph at a time: printable ASCII in the ground state, through a
// character set that maps it to itself, without insert mode, and with no
// half-decoded UTF-8 character in the decoder that would take it. Such a run
// the screen writes into its cells itself and moves libvterm's cursor past it
// (most output is such runs, and libvterm's per-glyph path is most of a
// host's cost). It mirrors the parser and the few parts of libvterm's state
// that decide how text is put: the parser states, the G0-G3 designations, the
// locking and single shifts, IRM, and each UTF-8 decoder's partial
// character. It also finds the one sequence libvterm 0.1.4 cannot take: a CSI
// with more than 16 parameters writes past its parameter array (over its
// callbacks: a crash, or worse, from any program's output), and REP, which it
// repeats for ever when the glyph before it had no width; and a UTF-8
// character cut short by a control or an escape, which libvterm keeps owing
// into its next text, where it writes one code point past the end of its
// buffer; and a C1 control in UTF-8, whose width of -1 moves libvterm's
// cursor off the screen; and a control between a string's ESC and its
// backslash, after which libvterm takes the string as one byte shorter than
// the nothing it has left and reads past the end of the bytes it was handed;
// and the end of a status request (DECRQSS) for a setting libvterm does not
// know, whose answer it formats with a length where the text belongs (what
// libvterm takes for a DCS's text when the DCS spans calls or holds controls
// is not what was sent, so only a DCS seen whole in one call is let end).
// Internal to platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

class ParserShadow {
 public:
  // Where following stopped, and why.
  struct Stop {
    enum Kind : uint8_t {
      End,          // at `end`: everything before it followed
      PlainRun,     // a run of `length` plain bytes starts at `at`; not yet followed
      OverlongCsi,  // the byte at `at` would be the CSI's 17th parameter; not yet followed
      Repeat,       // the byte at `at` is the final byte of a REP; not yet followed
      Pen,          // the byte at `at` is the final byte of an SGR; not yet followed
      Mode,         // the byte at `at` is the final byte of a DEC private mode set or reset; not yet followed
      Move,         // the byte at `at` is the final byte of a CSI or escape that moves, saves or
                    // restores the cursor where libvterm parts from terminals (CUU, CUD, CNL,
                    // CPL, DECSTBM, CSI s and u, DECSC, DECRC) or where a move may leave it in
                    // place (CUF, CUB, CHA, CUP, HPA, HPR, VPA, VPR, HVP, HPB, VPB); not yet
                    // followed
      Charset,      // the byte at `at` may change the set that shows text (SCS, SO, SI, LS2, LS3,
                    // RIS); not yet followed
      Utf8Glyph,    // the `length` bytes at `at`: a UTF-8 character while the line-drawing set
                    // shows ASCII (the glyph is not of that set), or while StopAtEveryGlyph;
                    // not yet followed
      BrokenUtf8,   // the `length` bytes at `at`: a character cut short there (followed), or
                    // a C1 control in UTF-8 (not followed); either is shown as U+FFFD
      StringControl,  // the byte at `at` is a control right after a DCS or OSC string's ESC;
                      // not yet followed
      BadRequest,     // the byte at `at` ends a DCS libvterm must not see end (see
                      // DcsToDrop); not yet followed
      LineEnd,        // behind: the byte at `at` is a CR or LF in the ground state; not yet followed
      CatchUp,        // behind: the byte at `at` is one libvterm must be caught up for before it
                      // takes it; not yet followed
      Tab,            // the byte at `at` is a tab forward (HT, or CHT's final byte) while the last
                      // glyph may have been a wide one; not yet followed
    } kind = End;
    size_t at = 0, length = 0;
  };
  // The parameters libvterm 0.1.4 has room for.
  static constexpr int kMaxCsiParameters = 16;

  // Follows bytes[from, end) as libvterm will take them, up to the first run
  // of at least `minRun` plain bytes, an overlong CSI's separator, a REP's
  // final byte, a broken character or a control after a string's ESC. A run is given at most `maxRun` long
  // (the rest of a long one is a run again), so a line of megabytes is not
  // scanned again for every row it fills. While the screen is `behind`
  // (libvterm has not been told of the text, pen changes and line ends it
  // followed itself), following goes no further than a run, a CR or LF, an
  // SGR's final byte, or the byte of anything else, so that libvterm can be
  // caught up before it takes the first byte it has not seen.
  Stop Next(std::string_view bytes, size_t from, size_t end, size_t minRun, size_t maxRun, bool behind = false);
  // Where the escape that Next followed last began in its bytes, if it did
  // since the last NewWrite and began in the ground state; npos if not.
  size_t EscapeAt() const { return escAt_; }
  // Follows bytes as libvterm takes them.
  void Follow(std::string_view bytes);
  // Follows the start of the plain run Next stopped at, put without libvterm:
  // text of the GL set's decoder, which owes nothing.
  void FollowPlain() {
    call_ = gl_;
    wideMayWait_ = false;
  }
  // Follows, in a new call, a CSI in the ground state that only moves the
  // cursor (the screen's own, after a plain run): of all the parser keeps,
  // only the state and the text call it ends outlast its final byte.
  void FollowOwnMove() {
    state_ = State::Ground;
    call_ = kNoCall;
    intermediates_ = 0;
  }
  // Follows the final byte of the SGR Next stopped at (Pen): the CSI ends,
  // and nothing the shadow keeps changes.
  void FollowPenEnd() {
    state_ = State::Ground;
    call_ = kNoCall;
    intermediates_ = 0;
  }
  // Follows the CR or LF Next stopped at (LineEnd): a control ends the text call.
  void FollowLineEnd() { call_ = kNoCall; }
  // A new call of vterm_input_write begins: libvterm starts a new text call.
  void NewWrite() {
    call_ = kNoCall;
    escAt_ = std::string_view::npos;
    if (state_ == State::String || state_ == State::EscInString) whole_ = false;
  }
  // True while the string in progress is a DCS that libvterm must not see
  // end: any but a status request for a setting it knows, seen whole in one
  // call. (libvterm acts on no other DCS.)
  bool DcsToDrop() const;
  // True while the string in progress is a status request (DCS "$q").
  bool StatusRequest() const;
  // The parameter bytes of the CSI being read (its first 64), for the SGR
  // attributes libvterm 0.1.4 does not keep (faint, conceal).
  std::string_view CsiParameters() const { return std::string_view(params_, size_t(paramsLength_)); }
  // The sets G0 and G1 hold ('B' for ASCII, undesignated too; '0' DEC's line
  // drawing; 'A' the UK set) and the one shifted into GL (0-3), as a save of
  // the cursor keeps them.
  struct Sets {
    char g[2] = {'B', 'B'};
    int gl = 0;
  };
  Sets CurrentSets() const;
  // The escapes and shifts that bring the sets from where they are to `to`.
  std::string BytesToSets(const Sets& to) const;
  // Stops at every UTF-8 character (Utf8Glyph), not only in the line-drawing set.
  void StopAtEveryGlyph(bool on) { everyGlyph_ = on; }
  // True while the set that shows plain text is DEC's line drawing.
  bool LineDrawingInGl() const { return decGraphics_[gl_]; }
  // True while a line feed also returns the carriage (LNM), as far as the
  // shadow can tell (a soft reset it does not follow may have ended it).
  bool NewlineMode() const { return newline_; }
  // True once a line's size was set (DECDWL, DECDHL, ...) since the start or
  // the last reset: libvterm keeps line sizes that move with its own scrolls.
  bool LineSizesSet() const { return lineSizes_; }
  // True while inside a CSI (its parameters, leader or intermediates).
  bool InCsi() const { return state_ == State::CsiLeader || state_ == State::CsiArgs || state_ == State::CsiIntermed; }
  // True in the ground state, between characters, with no single shift to come.
  bool BetweenGlyphs() const { return state_ == State::Ground && single_ == 0 && owed_[kUtf8Decoder] == 0; }
  // The set (0-3) the SCS being read designates (its final byte comes
  // next), or -1.
  int SetToDesignate() const {
    return state_ == State::Esc && intermediates_ == 1 && firstIntermediate_ >= '(' && firstIntermediate_ <= '+'
               ? firstIntermediate_ - '('
               : -1;
  }
  // True while `set` decodes UTF-8, as every set does until one is designated.
  bool Utf8Set(int set) const { return charsets_[set] == Charset::Utf8; }
  // True while the set that shows plain text was designated: libvterm takes
  // its text in a call apart from the UTF-8 characters after it.
  bool TableSetInGl() const { return charsets_[gl_] != Charset::Utf8; }

 private:
  enum class State : uint8_t { Ground, Esc, CsiLeader, CsiArgs, CsiIntermed, String, EscInString };
  enum class Charset : uint8_t { Utf8, Ascii, Other };
  static constexpr int kNoCall = -1;
  static constexpr int kUtf8Decoder = 4;  // the decoder of text that starts above 7Fh

  // True where a plain run may begin now.
  bool Plain() const;
  // One byte, as libvterm's parser takes it.
  void Step(unsigned char c);
  void Text(unsigned char c);
  // Takes a CSI's parameter bytes from b[i] on, as Step takes them, up to
  // the first byte that is none; false, stopped there, at a separator that
  // would begin a parameter past the last libvterm has room for.
  bool TakeParameters(const unsigned char* b, size_t& i, size_t end);
  void Escape(unsigned char final);
  void Csi(unsigned char final);
  void Reset();

  State state_ = State::Ground;
  bool everyGlyph_ = false;
  bool wideMayWait_ = false;  // a character of three or four bytes came since the last ASCII text
  int intermediates_ = 0;
  unsigned char firstIntermediate_ = 0;
  bool leader_ = false;
  int argIndex_ = 0;
  char params_[64];
  int paramsLength_ = 0;
  // The first parameter as libvterm keeps it (a long that wraps; a 31-bit
  // value with a flag bit above it).
  uint64_t arg0_ = 0;
  Charset charsets_[4] = {Charset::Utf8, Charset::Utf8, Charset::Utf8, Charset::Utf8};
  bool decGraphics_[4] = {false, false, false, false};
  int gl_ = 0, single_ = 0;
  bool insert_ = false;
  bool newline_ = false;
  bool lineSizes_ = false;
  size_t escAt_ = std::string_view::npos;
  // The bytes still owed per decoder (G0-G3, then the one for text above 7Fh),
  // and the decoder of the text call in progress.
  int owed_[5] = {0, 0, 0, 0, 0};
  int call_ = kNoCall;
  size_t seqStart_ = 0;  // where the character being decoded began, in Next's bytes
  // The string in progress: a DCS (else an OSC), and the start of its text as
  // libvterm gathers it (controls are carried out, not kept).
  bool dcs_ = false;
  bool whole_ = false;  // in one call of libvterm's, and no control inside
  static constexpr int kHeadCap = 5;
  char head_[kHeadCap] = {};
  int headLength_ = 0;
  // A state this shadow cannot follow for certain (a single shift over a byte
  // above 7Fh): no run is put directly again.
  bool lost_ = false;
};

}  // namespace qv::platform
