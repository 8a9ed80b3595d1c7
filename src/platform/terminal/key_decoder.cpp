#include "platform/terminal/key_decoder.h"

#include <termkey.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/cells/cp437.h"
#include "platform/scancodes.h"

namespace qv::platform {

namespace {

struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

Key WithMods(uint16_t value, Mods m) {
  uint8_t s = shift::kNumLock;
  if (m.shift) s |= shift::kLeftShift | shift::kRightShift;
  if (m.ctrl) s |= shift::kCtrl;
  if (m.alt) s |= shift::kAlt;
  return Key{value, s};
}

// ---------------------------------------------------------------------------
// Function keys: the BIOS has a bank of scan codes per modifier, F1..F10 in a
// row and F11/F12 in a later pair. Alt is looked at first, then Ctrl, then
// Shift, as the BIOS does.

struct FunctionBank {
  uint8_t f1;
  uint8_t f11;
};
constexpr FunctionBank kPlainF{0x3B, 0x85}, kShiftF{0x54, 0x87};
constexpr FunctionBank kCtrlF{0x5E, 0x89}, kAltF{0x68, 0x8B};

std::optional<Key> FunctionKey(int n, Mods m) {
  // rxvt and the Linux console send Shift-F3..Shift-F10 as F13..F20 (their
  // Shift-F1/F2 already look like F11/F12). xterm-style F13 and above never
  // get here: their terminfo names are filtered out, and the CSI parser
  // reports them as F1..F12 with modifiers.
  if (n >= 13 && n <= 20) {
    n -= 10;
    m.shift = true;
  }
  if (n < 1 || n > 12) return std::nullopt;
  const FunctionBank& bank = m.alt ? kAltF : m.ctrl ? kCtrlF : m.shift ? kShiftF : kPlainF;
  uint8_t scan = n <= 10 ? uint8_t(bank.f1 + n - 1) : uint8_t(bank.f11 + n - 11);
  return WithMods(MakeKey(scan, 0), m);
}

// ---------------------------------------------------------------------------
// Named keys. A modifier the BIOS has no value for leaves the plain value (and
// shows only in the shift byte); 0 marks "none".

struct NamedKey {
  TermKeySym sym;
  uint16_t plain;
  uint16_t withCtrl;
  uint16_t withShift;
};
constexpr NamedKey kNamedKeys[] = {
    {TERMKEY_SYM_ENTER, 0x1C0D, 0x1C0A, 0},
    {TERMKEY_SYM_ESCAPE, 0x011B, 0, 0},
    {TERMKEY_SYM_TAB, 0x0F09, 0, 0x0F00},
    {TERMKEY_SYM_BACKSPACE, 0x0E08, 0x0E7F, 0},
    {TERMKEY_SYM_DEL, 0x0E08, 0x0E7F, 0},  // the 7Fh most terminals send for Backspace
    {TERMKEY_SYM_SPACE, 0x3920, 0, 0},     // NUL: Ctrl-Space
    {TERMKEY_SYM_UP, 0x4800, 0, 0},
    {TERMKEY_SYM_DOWN, 0x5000, 0, 0},
    {TERMKEY_SYM_LEFT, 0x4B00, 0x7300, 0},
    {TERMKEY_SYM_RIGHT, 0x4D00, 0x7400, 0},
    {TERMKEY_SYM_HOME, 0x4700, 0x7700, 0},
    {TERMKEY_SYM_END, 0x4F00, 0x7500, 0},
    // "\e[1~" and "\e[4~" are Find and Select on the keyboards they come from,
    // keys that sit where the PC has Home and End; every terminal that sends
    // them means Home and End.
    {TERMKEY_SYM_FIND, 0x4700, 0x7700, 0},
    {TERMKEY_SYM_SELECT, 0x4F00, 0x7500, 0},
    {TERMKEY_SYM_PAGEUP, 0x4900, 0x8400, 0},
    {TERMKEY_SYM_PAGEDOWN, 0x5100, 0x7600, 0},
    {TERMKEY_SYM_INSERT, 0x5200, 0, 0},
    {TERMKEY_SYM_DELETE, 0x5300, 0, 0},
    {TERMKEY_SYM_BEGIN, 0x4C00, 0, 0},  // keypad 5 without Num Lock
    // The keypad with Num Lock on, as the BIOS's 00h service gives it.
    {TERMKEY_SYM_KP0, 0x5230, 0, 0},
    {TERMKEY_SYM_KP1, 0x4F31, 0, 0},
    {TERMKEY_SYM_KP2, 0x5032, 0, 0},
    {TERMKEY_SYM_KP3, 0x5133, 0, 0},
    {TERMKEY_SYM_KP4, 0x4B34, 0, 0},
    {TERMKEY_SYM_KP5, 0x4C35, 0, 0},
    {TERMKEY_SYM_KP6, 0x4D36, 0, 0},
    {TERMKEY_SYM_KP7, 0x4737, 0, 0},
    {TERMKEY_SYM_KP8, 0x4838, 0, 0},
    {TERMKEY_SYM_KP9, 0x4939, 0, 0},
    {TERMKEY_SYM_KPENTER, 0x1C0D, 0x1C0A, 0},
    {TERMKEY_SYM_KPPLUS, 0x4E2B, 0, 0},
    {TERMKEY_SYM_KPMINUS, 0x4A2D, 0, 0},
    {TERMKEY_SYM_KPMULT, 0x372A, 0, 0},
    {TERMKEY_SYM_KPDIV, 0x352F, 0, 0},
    {TERMKEY_SYM_KPCOMMA, 0x332C, 0, 0},
    {TERMKEY_SYM_KPPERIOD, 0x532E, 0, 0},
    {TERMKEY_SYM_KPEQUALS, 0x0D3D, 0, 0},
};

// `sym` as a plain int: libtermkey can leave it unset (see Filled below).
std::optional<Key> NamedKeyFor(int sym, Mods m) {
  const NamedKey* k = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                   [sym](const NamedKey& n) { return int(n.sym) == sym; });
  if (k == std::end(kNamedKeys)) return std::nullopt;  // Help, Undo...: no PC key
  uint16_t value = k->plain;
  if (!m.alt && m.ctrl && k->withCtrl) value = k->withCtrl;
  if (!m.alt && !m.ctrl && m.shift && k->withShift) value = k->withShift;
  return WithMods(value, m);
}

// The kitty keyboard protocol reports keypad keys as private-use code points
// from 57399 (KP_0) to 57427 (KP_BEGIN).
constexpr long kKittyKeypadFirst = 57399;
constexpr TermKeySym kKittyKeypad[] = {
    TERMKEY_SYM_KP0,      TERMKEY_SYM_KP1,      TERMKEY_SYM_KP2,      TERMKEY_SYM_KP3,
    TERMKEY_SYM_KP4,      TERMKEY_SYM_KP5,      TERMKEY_SYM_KP6,      TERMKEY_SYM_KP7,
    TERMKEY_SYM_KP8,      TERMKEY_SYM_KP9,      TERMKEY_SYM_KPPERIOD, TERMKEY_SYM_KPDIV,
    TERMKEY_SYM_KPMULT,   TERMKEY_SYM_KPMINUS,  TERMKEY_SYM_KPPLUS,   TERMKEY_SYM_KPENTER,
    TERMKEY_SYM_KPEQUALS, TERMKEY_SYM_KPCOMMA,  TERMKEY_SYM_LEFT,     TERMKEY_SYM_RIGHT,
    TERMKEY_SYM_UP,       TERMKEY_SYM_DOWN,     TERMKEY_SYM_PAGEUP,   TERMKEY_SYM_PAGEDOWN,
    TERMKEY_SYM_HOME,     TERMKEY_SYM_END,      TERMKEY_SYM_INSERT,   TERMKEY_SYM_DELETE,
    TERMKEY_SYM_BEGIN,
};

// ---------------------------------------------------------------------------
// Characters.

// Ctrl with the keys that give a control character besides the letters.
struct CtrlChar {
  char ch;
  uint16_t value;
};
constexpr CtrlChar kCtrlChars[] = {
    {'[', 0x1A1B}, {']', 0x1B1D}, {'\\', 0x2B1C}, {'^', 0x071E}, {'6', 0x071E},
    {'_', 0x0C1F}, {'-', 0x0C1F}, {'@', 0x0300},  {'2', 0x0300},
};

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint16_t AltValue(uint8_t c, uint8_t scan) {
  if (scan >= 0x02 && scan <= 0x0D) return MakeKey(uint8_t(scan + 0x76), 0);  // 1..0 - =: 78h..83h
  if (IsLetter(c)) return MakeKey(scan, 0);
  return MakeKey(scan, c);
}

uint16_t CtrlValue(uint8_t c, uint8_t scan) {
  if (IsLetter(c)) return MakeKey(scan, uint8_t((c | 0x20) - 'a' + 1));
  for (const CtrlChar& k : kCtrlChars) {
    if (uint8_t(k.ch) == c) return k.value;
  }
  return MakeKey(scan, c);
}

// `capsLock`: reported by the kitty protocol, which sends the unshifted key.
Key AsciiKey(uint8_t c, Mods m, bool capsLock) {
  if (IsLetter(c)) {
    bool upper = (c < 'a') != (m.shift != capsLock);
    c = upper ? uint8_t(c & ~0x20) : uint8_t(c | 0x20);
  } else if (m.shift) {
    c = ShiftedChar(c);
  }
  if (!m.ctrl && !capsLock && IsShiftedChar(c)) m.shift = true;
  uint8_t scan = ScanCodeForChar(c);
  if (m.alt) return WithMods(AltValue(c, scan), m);
  if (m.ctrl) return WithMods(CtrlValue(c, scan), m);
  return WithMods(MakeKey(scan, c), m);
}

std::optional<Key> CharacterKey(long cp, Mods m, bool capsLock) {
  if (cp >= kKittyKeypadFirst && cp < kKittyKeypadFirst + long(std::size(kKittyKeypad)))
    return NamedKeyFor(kKittyKeypad[cp - kKittyKeypadFirst], m);
  if (cp >= 0x20 && cp < 0x7F) return AsciiKey(uint8_t(cp), m, capsLock);
  int b = UnicodeToCp437(char32_t(cp));
  if (b < 0) return std::nullopt;
  return WithMods(MakeKey(0, uint8_t(b)), m);
}

// libtermkey reads a CSI parameter as one number, so the kitty protocol's
// sub-parameters (event types, alternate keys; modes this program never asks
// for) would come out as wrong keys.
bool HasSubParameters(std::string_view bytes) {
  size_t csi = bytes.find("\x1b[");
  return csi != std::string_view::npos && bytes.find(':', csi) != std::string_view::npos;
}

// "CSI 1;m R" is F3 with modifiers, but an answer to a cursor position query
// has the same form; one with a row other than 1 cannot be a key.
bool IsPositionReport(std::string_view bytes) {
  size_t csi = bytes.find("\x1b[");
  if (csi == std::string_view::npos || bytes.back() != 'R') return false;
  std::string_view params = bytes.substr(csi + 2);
  return !params.starts_with("1;") && !params.starts_with(";") && params != "R";
}

// libtermkey passes on the protocol's modifier bits it has no name for.
constexpr int kKittyCapsLock = 64;

// The byte of the two Backspace bytes that is not the terminal's Backspace
// is its Ctrl-Backspace, and stands for Shift-Backspace.
std::optional<Key> BackspaceByte(std::string_view bytes, uint8_t backspace) {
  if (bytes.size() != 1) return std::nullopt;
  const uint8_t b = uint8_t(bytes[0]);
  if (b != KeyDecoder::kDel && b != KeyDecoder::kCtrlH) return std::nullopt;
  Mods m;
  m.shift = b != backspace;
  return NamedKeyFor(TERMKEY_SYM_BACKSPACE, m);
}

std::optional<Key> MapKey(const TermKeyKey& k, std::string_view bytes, uint8_t backspace) {
  if (HasSubParameters(bytes) || IsPositionReport(bytes)) return std::nullopt;
  if (std::optional<Key> b = BackspaceByte(bytes, backspace)) return b;
  Mods m{(k.modifiers & TERMKEY_KEYMOD_SHIFT) != 0, (k.modifiers & TERMKEY_KEYMOD_ALT) != 0,
         (k.modifiers & TERMKEY_KEYMOD_CTRL) != 0};
  switch (k.type) {
    case TERMKEY_TYPE_FUNCTION:
      return FunctionKey(k.code.number, m);
    case TERMKEY_TYPE_KEYSYM: {
      int sym;
      std::memcpy(&sym, &k.code.sym, sizeof sym);
      // Ctrl-Backspace as modifier reporting gives it stands for
      // Shift-Backspace too, so the one substitute works on every terminal.
      const bool backspace = sym == TERMKEY_SYM_BACKSPACE || sym == TERMKEY_SYM_DEL;
      if (backspace && m.ctrl && !m.alt) m = Mods{true, false, false};
      return NamedKeyFor(sym, m);
    }
    case TERMKEY_TYPE_UNICODE:
      if (k.code.codepoint == 'h' && m.ctrl && bytes.back() == '\x08') {  // Alt-^H is Alt-Backspace
        m.ctrl = false;
        return NamedKeyFor(TERMKEY_SYM_BACKSPACE, m);
      }
      return CharacterKey(k.code.codepoint, m, (k.modifiers & kKittyCapsLock) != 0);
    default:  // mouse, position and mode reports, strings, unknown CSI
      return std::nullopt;
  }
}

// libtermkey ends a CSI sequence at the first byte from 40h to 7Fh.
bool IsCsiFinal(uint8_t b) { return b >= 0x40 && b <= 0x7F; }

// The whole length of the CSI sequence at the start of `bytes` (after
// optional Alt Escs; ESC [ or the C1 byte 9Bh): libtermkey claims only its
// introducer when it does not know the sequence.
size_t CsiLength(std::string_view bytes) {
  size_t i = bytes.find_first_of("[\x9b");
  if (i == std::string_view::npos) return bytes.size();
  for (++i; i < bytes.size(); ++i) {
    if (IsCsiFinal(uint8_t(bytes[i]))) return i + 1;
  }
  return bytes.size();
}

// Whether libtermkey reads the CSI sequence with these parameters and this
// final byte within what it parsed. It does not for an intermediate byte or a
// private prefix before a key letter (it indexes its key table with the whole
// command word), for "~" or "u" without a first number and "27 ~" without a
// third (it reads numbers it never stored), for a number too long for a long,
// or for more than sixteen numbers (it stores one past its array). No such
// sequence is a key.
bool LibtermkeyReadsSafely(std::string_view params, uint8_t final) {
  const char prefix = !params.empty() && params[0] >= '<' && params[0] <= '?' ? params[0] : 0;
  if (prefix) params.remove_prefix(1);
  struct Number {
    bool present = false;
    long value = 0;
  };
  std::vector<Number> numbers(1);
  int digits = 0;
  for (char c : params) {
    if (c >= 0x20 && c <= 0x2F) return false;  // an intermediate byte
    if (c == ';') {
      if (numbers.size() == 16) return false;
      numbers.emplace_back();
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 7) return false;  // the largest code point has seven
      numbers.back().present = true;
      numbers.back().value = numbers.back().value * 10 + (c - '0');
    }
  }
  switch (final) {
    case '~':
      if (!numbers[0].present) return false;
      return numbers[0].value != 27 || (numbers.size() >= 3 && numbers[2].present);
    case 'u':
      return numbers[0].present;
    case 'M':
    case 'm':
    case 'y':
      return true;  // these look at the prefix themselves
    case 'R':
      return !prefix || prefix == '?';  // CSI ? R is a position report
    default:
      return !prefix;
  }
}

// The first byte of `bytes` that may end a CSI sequence libtermkey would
// misread (npos: none), in the stream that goes on from `pending`, what
// libtermkey holds. Every introducer since the last final byte counts, since
// only libtermkey knows which begins a sequence (9Bh may continue a UTF-8
// character); one longer than its buffer can never be read whole.
size_t NextRiskyFinal(std::string_view pending, std::string_view bytes, size_t longest) {
  std::string stream(pending);
  stream += bytes;
  std::vector<size_t> opened;  // where the parameters of each open sequence start
  for (size_t i = 0; i < stream.size(); ++i) {
    uint8_t b = uint8_t(stream[i]);
    if (IsCsiFinal(b)) {
      bool risky = std::any_of(opened.begin(), opened.end(), [&](size_t at) {
        return i - at < longest && !LibtermkeyReadsSafely(std::string_view(stream).substr(at, i - at), b);
      });
      if (risky && i >= pending.size()) return i - pending.size();
      opened.clear();
    }
    if (b == 0x9B || (b == '[' && i > 0 && stream[i - 1] == '\x1b')) opened.push_back(i + 1);
  }
  return std::string_view::npos;
}

// Terminfo strings that would hide keys from libtermkey's CSI parser or from
// the C0 control characters, which read them better.
const char* FilterTerminfo(const char* name, const char* value, void*) {
  std::string_view n(name);
  if (!value || !n.starts_with("key_")) return value;
  // Both mouse formats are read whole by the CSI parser; the terminfo prefix
  // would leave the rest of an SGR report behind as characters.
  if (n == "key_mouse") return nullptr;
  // A one-byte key (the Linux console's key_suspend is ^Z, kbs is 7Fh)
  // would turn a Ctrl-letter or Backspace into a key with no PC value.
  if (value[0] != 0 && value[1] == 0) return nullptr;
  // xterm numbers Shift/Ctrl/Alt-F1.. as F13..F63; the CSI parser reads the
  // modifier from the sequence instead.
  if (n.starts_with("key_f") && std::atoi(name + 5) > 12) return nullptr;
  return value;
}

// Whether `pending` is the start of a string libtermkey reads to its ST:
// OSC, DCS, APC, PM, SOS.
bool OpenString(std::string_view pending) {
  if (pending.size() >= 2 && pending[0] == '\x1b') return std::string_view("]P_^X").find(pending[1]) != std::string_view::npos;
  return !pending.empty() && (uint8_t(pending[0]) == 0x9D || uint8_t(pending[0]) == 0x90);
}

}  // namespace

KeyDecoder::KeyDecoder(const char* term, uint8_t backspace)
    : backspace_(backspace == kCtrlH ? kCtrlH : kDel) {
  if (!term) term = std::getenv("TERM");
  // The input of a UTF-8 terminal, fed by the caller: no file descriptor, no
  // termios, no start-up sequence sent anywhere.
  tk_ = termkey_new_abstract(term ? term : "", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOSTART);
  if (!tk_) return;
  // 7Fh stays DEL and space stays a character; the tables above decide what
  // they are.
  termkey_set_canonflags(tk_, 0);
  termkey_hook_terminfo_getstr(tk_, FilterTerminfo, nullptr);
  termkey_start(tk_);
}

KeyDecoder::~KeyDecoder() {
  if (tk_) termkey_destroy(tk_);
}

// A key libtermkey did not fill in maps to nothing. Feed keeps away the
// sequences known to leave it so (CSI > 1 F read past its key table); the
// type is read as a plain int, since garbage is no value of the enum.
static bool Filled(const TermKeyKey& key) {
  int type;
  std::memcpy(&type, &key.type, sizeof type);
  return type >= TERMKEY_TYPE_UNKNOWN_CSI && type <= TERMKEY_TYPE_OSC;
}

bool KeyDecoder::Step(bool force) {
  TermKeyKey key{};
  size_t before = termkey_get_buffer_remaining(tk_);
  TermKeyResult result = force ? termkey_getkey_force(tk_, &key) : termkey_getkey(tk_, &key);
  size_t consumed = termkey_get_buffer_remaining(tk_) - before;
  size_t settled = std::min(consumed, owed_);
  owed_ -= settled;
  consumed -= settled;
  if (result != TERMKEY_RES_KEY) return false;

  const bool filled = Filled(key);
  size_t length = consumed;
  if (filled && key.type == TERMKEY_TYPE_UNKNOWN_CSI) {
    length = std::max(consumed, CsiLength(buffered_));
    owed_ += length - consumed;
  }
  Decoded unit;
  unit.bytes = buffered_.substr(0, length);
  buffered_.erase(0, length);
  if (filled) unit.key = MapKey(key, unit.bytes, backspace_);
  ready_.push_back(std::move(unit));
  return true;
}

void KeyDecoder::ReleaseOverdue(int64_t nowMs) {
  while (!buffered_.empty() && nowMs - waitingSinceMs_ >= kEscapeDelayMs) {
    if (!Step(true)) {
      // libtermkey holds nothing we know of: never wait on it forever.
      ready_.push_back(Decoded{std::nullopt, std::move(buffered_)});
      buffered_.clear();
    }
    Drain();
  }
}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  if (!tk_ || bytes.empty()) return;
  // What waited too long is released before the new bytes can join it.
  ReleaseOverdue(nowMs);
  while (!bytes.empty()) {
    size_t risky = NextRiskyFinal(buffered_, bytes, termkey_get_buffer_size(tk_));
    const size_t bel = bytes.find('\a');
    if (bel != std::string_view::npos && (risky == std::string_view::npos || bel < risky)) {
      // libtermkey ends a string only at ST; a terminal that answers with BEL
      // (as it was asked) ends it here, or the string would take the keys
      // after it.
      if (!Push(bytes.substr(0, bel))) break;
      bytes.remove_prefix(bel);
      if (OpenString(buffered_)) {
        DropPending(bytes.substr(0, 1));
      } else if (!Push(bytes.substr(0, 1))) {
        break;
      }
      bytes.remove_prefix(1);
      continue;
    }
    if (risky != 0) {
      if (!Push(bytes.substr(0, risky))) break;
      bytes.remove_prefix(std::min(risky, bytes.size()));
      continue;
    }
    // libtermkey would misread a sequence it holds once this byte ends it
    // (whatever stands before its introducer): the sequence never reaches it
    // whole and is no key.
    DropPending(bytes.substr(0, 1));
    bytes.remove_prefix(1);
  }
  // Whatever is left unfinished ends with the bytes that just came.
  if (!buffered_.empty()) waitingSinceMs_ = nowMs;
}

bool KeyDecoder::Push(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t n = termkey_push_bytes(tk_, bytes.data(), bytes.size());
    if (n == 0 || n == size_t(-1)) {
      // The buffer is full of one unfinished sequence: it was never a key.
      if (!Step(true)) return false;
    } else {
      buffered_.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
    Drain();
  }
  return true;
}

void KeyDecoder::DropPending(std::string_view last) {
  // Forced, libtermkey gives up what it holds as keys of its own; they all
  // become one unit that is no key.
  size_t first = ready_.size();
  while (!buffered_.empty() && Step(true)) {
  }
  Decoded junk;
  for (size_t i = first; i < ready_.size(); ++i) junk.bytes += ready_[i].bytes;
  ready_.erase(ready_.begin() + std::ptrdiff_t(first), ready_.end());
  junk.bytes += buffered_;
  junk.bytes += last;
  buffered_.clear();
  ready_.push_back(std::move(junk));
}

std::optional<KeyDecoder::Decoded> KeyDecoder::NextDecoded(int64_t nowMs) {
  if (tk_) ReleaseOverdue(nowMs);
  if (ready_.empty()) return std::nullopt;
  Decoded unit = std::move(ready_.front());
  ready_.pop_front();
  return unit;
}

std::optional<Key> KeyDecoder::Next(int64_t nowMs) {
  while (std::optional<Decoded> unit = NextDecoded(nowMs)) {
    if (unit->key) {
      lastKeyBytes_ = std::move(unit->bytes);
      return unit->key;
    }
  }
  return std::nullopt;
}

void KeyDecoder::ReleaseLoneEscape() {
  if (tk_ && buffered_ == "\x1b") ReleaseOverdue(waitingSinceMs_ + kEscapeDelayMs);
}

namespace {

// The parameters and final byte of the CSI sequence that is all of `bytes`.
bool SplitCsi(std::string_view bytes, std::string_view& params, char& final) {
  if (bytes.starts_with("\x1b[")) {
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\x9b")) {
    bytes.remove_prefix(1);
  } else {
    return false;
  }
  if (bytes.empty() || !IsCsiFinal(uint8_t(bytes.back()))) return false;
  final = bytes.back();
  params = bytes.substr(0, bytes.size() - 1);
  return true;
}

}  // namespace

bool KeyDecoder::IsPositionReportForm(std::string_view bytes) {
  std::string_view params;
  char final;
  if (!SplitCsi(bytes, params, final) || final != 'R') return false;
  if (params.starts_with("?")) params.remove_prefix(1);
  const size_t semi = params.find(';');
  return semi != std::string_view::npos && semi > 0 && semi + 1 < params.size() &&
         params.find_first_not_of("0123456789;") == std::string_view::npos;
}

bool KeyDecoder::IsAnswer(std::string_view bytes) {
  // Strings: OSC (colours, the clipboard), DCS (terminal names, settings), APC.
  if (bytes.starts_with("\x1b]") || bytes.starts_with("\x1bP") || bytes.starts_with("\x1b_") ||
      bytes.starts_with("\x9d") || bytes.starts_with("\x90")) {
    return true;
  }
  std::string_view params;
  char final;
  if (!SplitCsi(bytes, params, final)) return false;
  const char leader = params.empty() ? 0 : params[0];
  switch (final) {
    case 'R': return IsPositionReportForm(bytes);
    case 'n': return true;                                      // device status
    case 'c': return leader == '?' || leader == '>' || leader == '=';  // device attributes
    case 'y': return params.ends_with("$");                     // a mode's state
    case 'u': return leader == '?';                             // keyboard flags
    case 't': return true;                                      // window sizes
    default: return false;
  }
}

int KeyDecoder::PendingTimeoutMs(int64_t nowMs) const {
  if (!ready_.empty()) return 0;
  if (buffered_.empty()) return -1;
  return int(std::max<int64_t>(0, waitingSinceMs_ + kEscapeDelayMs - nowMs));
}

}  // namespace qv::platform
