// Terminal input to BIOS key values. The decoder is a pure object: the event
// loop feeds it the bytes it read and the time, and takes keys out. Nothing in
// it sleeps or reads a file descriptor; an Esc that may begin a sequence waits
// for the clock the caller passes in. Internal to platform/.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

struct TermKey;

namespace qv::platform {

// Keys come out as the standard PC BIOS gives them (US layout): scan code in
// the high byte, character in the low byte, and a shift byte in which Shift
// sets both shift bits and Num Lock is always on.
//
// Choices where a terminal cannot say what a PC keyboard says:
// - Ctrl-Backspace gives Shift-Backspace (0E08h with the Shift bits), which
//   the code editor needs and most terminals cannot send apart from
//   Backspace. Of the two bytes terminals send for Backspace, DEL (7Fh) and
//   ^H (08h), the one that is the terminal's erase character is Backspace;
//   the other is what they send for Ctrl-Backspace. Where modifier reporting
//   is on, Ctrl-Backspace is reported and gives Shift-Backspace all the same.
//   So Ctrl-H is only seen from terminals that report it apart (the kitty
//   protocol). Likewise Tab (09h) and Enter (0Dh) stand for themselves, not
//   for Ctrl-I and Ctrl-M; LF (0Ah) is Ctrl-J.
// - A modified key for which the BIOS has no value of its own (Ctrl-Up,
//   Alt-Home, Alt-Enter...) comes as the unmodified key with the modifier bits
//   in the shift byte, which is how the system's own code texts read it back.
// - NUL (Ctrl-Space, Ctrl-@) is Space with the Ctrl bit.
class KeyDecoder {
 public:
  // One unit of input: a key, or something the terminal sent that has no PC
  // key (a mouse report, an unknown sequence, a character outside code page 437).
  struct Decoded {
    std::optional<Key> key;
    std::string bytes;  // exactly the bytes the terminal sent for it
  };

  // term: the TERM value, for terminfo-described sequences (nullptr: from the
  // environment). backspace: the byte the terminal sends for Backspace (its
  // erase character); any byte but ^H counts as DEL.
  explicit KeyDecoder(const char* term = nullptr, uint8_t backspace = kDel);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  void Feed(std::string_view bytes, int64_t nowMs);
  // The next complete key, if any; input without a PC key is skipped. A lone
  // Esc, or an unfinished sequence, is released as keys once it has waited
  // kEscapeDelayMs.
  std::optional<Key> Next(int64_t nowMs);
  // The same, but every unit of input, with its bytes: what a host that passes
  // input on to a child reads.
  std::optional<Decoded> NextDecoded(int64_t nowMs);
  // The bytes of the key `Next` returned last.
  const std::string& LastKeyBytes() const { return lastKeyBytes_; }
  // Milliseconds until Next must be called again to release a pending Esc
  // (0 when input is ready now); -1 when nothing waits.
  int PendingTimeoutMs(int64_t nowMs) const;
  // A lone Esc left at the end of a read goes out at once: a terminal sends
  // a key in one write, and Esc typed alone must not wait for the delay. A
  // longer unfinished sequence waits for its rest.
  void ReleaseLoneEscape();

  // Whether a unit is the terminal's answer to a request of the program (a
  // cursor position, device attributes or status, a mode, a colour, a
  // string): never typed. A position report is one even where it also reads
  // as F3 with modifiers (row 1); IsPositionReportForm tells that case.
  static bool IsAnswer(std::string_view bytes);
  static bool IsPositionReportForm(std::string_view bytes);

  // Long enough for a sequence split by a slow link, far too short for a
  // person to type Esc and then another key by accident as Alt-key.
  static constexpr int kEscapeDelayMs = 50;
  static constexpr uint8_t kDel = 0x7F, kCtrlH = 0x08;

 private:
  // Takes one unit out of libtermkey (forced: even an unfinished one); false
  // when there was none.
  bool Step(bool force);
  void Drain() { while (Step(false)) {} }
  // Hands bytes to libtermkey and takes out the keys they complete; false
  // when it could take no more.
  bool Push(std::string_view bytes);
  // Takes what libtermkey holds, and `last` after it, out as one unit that is
  // no key.
  void DropPending(std::string_view last);
  void ReleaseOverdue(int64_t nowMs);

  TermKey* tk_ = nullptr;
  uint8_t backspace_ = kDel;
  // Bytes inside libtermkey that no unit has claimed yet; non-empty means an
  // unfinished sequence (or a lone Esc) is waiting.
  std::string buffered_;
  // Bytes already claimed by a unit that libtermkey will only drop on its next call.
  size_t owed_ = 0;
  int64_t waitingSinceMs_ = 0;
  std::deque<Decoded> ready_;
  std::string lastKeyBytes_;
};

}  // namespace qv::platform
