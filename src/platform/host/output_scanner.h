// Watches the bytes the resident host passes from its child to the terminal:
// where a sequence ends (the host only ever stops between sequences), and the
// terminal modes the child has set that a pop-up must turn off for the menus
// and turn on again after. It reads only what it must: escape sequences and
// UTF-8 lengths, nothing of the text. Internal to platform/.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

class OutputScanner {
 public:
  // Reads the bytes; returns the length of the longest prefix that ends
  // between sequences (all of it when it ends so).
  size_t Scan(std::string_view bytes);
  // True while the bytes so far end inside an escape sequence or a UTF-8 character.
  bool Busy() const { return state_ != State::Ground || utf8Left_ > 0; }
  // Forgets the unfinished sequence at the end: its bytes will come again.
  // (No mode changes inside an unfinished sequence, so nothing else is lost.)
  void ForgetPartial();

  // The bytes that turn off what would disturb the menus: mouse and focus
  // reports, bracketed paste, modifier reporting, insert and origin modes, a
  // graphics character set.
  std::string OwnBytes() const;
  // The bytes that set the child's modes again after OwnBytes, with its
  // cursor-key and keypad modes: ModeBytes, then CharsetBytes (last, since
  // a terminal's reset of the pen may shift in: sgr0 often holds SI).
  std::string RestoreBytes() const { return ModeBytes() + CharsetBytes(); }
  // Without `origin`, origin mode is left as it is (set already, or off).
  std::string ModeBytes(bool origin = true) const;
  std::string CharsetBytes() const;
  // The first row of the scroll region while origin mode holds (cursor
  // addresses are then counted from it), else 0.
  int OriginRow() const { return originMode_ ? top_ : 0; }
  bool OriginMode() const { return originMode_; }
  // The first row of the scroll region, whatever the origin mode.
  int RegionTop() const { return top_; }
  bool AltScreen() const { return altScreen_; }
  // How many cursor position reports the child has asked the terminal for
  // (CSI 6 n, CSI ? 6 n): the answers are the child's, not keys.
  uint32_t PositionQueries() const { return positionQueries_; }
  // The set the child designated as G1 (its final byte; 'B' is ASCII).
  char G1() const { return g1_; }
  bool ApplicationCursorKeys() const { return appCursor_; }

 private:
  enum class State : uint8_t { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };
  void Reset();
  void EscapeFinal(uint8_t c);
  void CsiFinal(uint8_t final);
  void PrivateMode(int mode, bool on);

  State state_ = State::Ground;
  int utf8Left_ = 0;
  std::string seq_;  // parameters and intermediates of the sequence being read (bounded)
  uint8_t escIntermediate_ = 0;

  // The modes: those the menus cannot have, as bits of kReportModes.
  uint32_t reports_ = 0;
  bool appCursor_ = false, appKeypad_ = false, insert_ = false, originMode_ = false, altScreen_ = false;
  int top_ = 0;
  int modifyOtherKeys_ = -1;  // the level the child set; -1: the terminal's default
  std::array<int, 16> kitty_{};  // the kitty keyboard flags stack; kittyDepth_ entries
  int kittyDepth_ = 0;
  int kittyFlags_ = 0;           // flags of the main entry when the stack is empty
  uint32_t positionQueries_ = 0;  // kept through a full reset
  char g0_ = 'B', g1_ = 'B';
  // What a save of the cursor (DECSC, CSI s) keeps and its restore brings
  // back: origin mode and the character sets; the power-on ones until a save.
  struct Saved {
    bool originMode = false, shiftOut = false;
    char g0 = 'B', g1 = 'B';
  } saved_;
  void SaveCursor();
  void RestoreCursor();
  bool shiftOut_ = false;
};

}  // namespace qv::platform
