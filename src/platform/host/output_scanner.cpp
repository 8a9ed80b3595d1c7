#include "platform/host/output_scanner.h"

#include <algorithm>
#include <vector>

namespace qv::platform {

namespace {

constexpr uint8_t kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kBel = 0x07, kSo = 0x0E, kSi = 0x0F;
// Parameter bytes past this bound are dropped, but the sequence still runs to its final byte, so a
// boundary is never reported early.
constexpr size_t kMaxSequence = 64;

// DEC private modes a pop-up turns off: mouse tracking and its encodings,
// focus reports, bracketed paste.
constexpr int kReportModes[] = {9, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1015, 1016, 2004};

// The index in kReportModes is the bit number in reports_: 1000 gives 1 and 1006 gives 7. OwnBytes
// and RestoreBytes walk the table by the same index.
int ReportBit(int mode) {
  for (size_t i = 0; i < std::size(kReportModes); ++i) {
    if (kReportModes[i] == mode) return int(i);
  }
  return -1;
}

// A missing parameter becomes -1, so "1;;5" gives {1, -1, 5} and an empty string gives {-1}. The
// result has at least one entry, which lets CsiFinal read p[0] unchecked.
std::vector<int> Params(std::string_view s) {
  std::vector<int> out;
  int v = -1;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      v = (v < 0 ? 0 : v) * 10 + (c - '0');
      // Clamping after each digit keeps the next multiplication by ten well inside an int.
      if (v > 99999) v = 99999;
    } else if (c == ';' || c == ':') {
      out.push_back(v);
      v = -1;
    }
  }
  out.push_back(v);
  return out;
}

int Or(int v, int def) { return v < 0 ? def : v; }

// The bytes that change the scanner's state from plain text.
inline bool Interesting(uint8_t c) { return c == kEsc || c >= 0x80 || c == kSo || c == kSi; }

}  // namespace

void OutputScanner::Reset() {
  const State s = state_;
  const int u = utf8Left_;
  const uint32_t queries = positionQueries_;
  *this = OutputScanner{};
  state_ = s;
  utf8Left_ = u;
  positionQueries_ = queries;
}

void OutputScanner::ForgetPartial() {
  state_ = State::Ground;
  utf8Left_ = 0;
  seq_.clear();
}

size_t OutputScanner::Scan(std::string_view bytes) {
  size_t boundary = 0;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    if (state_ == State::Ground && utf8Left_ == 0) {
      // Text: skip to the next byte that could begin something.
      size_t j = i;
      while (j < n && !Interesting(uint8_t(bytes[j]))) ++j;
      if (j > i) boundary = j;
      if (j == n) break;
      i = j;
    }
    const uint8_t c = uint8_t(bytes[i]);
    switch (state_) {
      case State::Ground:
        if (c == kEsc) {
          state_ = State::Escape;
          utf8Left_ = 0;
        } else if (c >= 0x80) {
          if (c >= 0xC0) {
            utf8Left_ = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
          } else if (utf8Left_ > 0) {
            --utf8Left_;
          }
        } else {
          utf8Left_ = 0;
          if (c == kSo) shiftOut_ = true;
          if (c == kSi) shiftOut_ = false;
        }
        break;
      case State::Escape:
        if (c == '[') {
          state_ = State::Csi;
          seq_.clear();
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
          state_ = State::String;
        } else if (c >= 0x20 && c <= 0x2F) {
          escIntermediate_ = c;
          state_ = State::EscapeIntermediate;
        } else if (c == kCan || c == kSub) {
          state_ = State::Ground;
        } else if (c >= 0x30 && c <= 0x7E) {
          EscapeFinal(c);
          state_ = State::Ground;
        }
        break;
      case State::EscapeIntermediate:
        if (c >= 0x30 && c <= 0x7E) {
          if (escIntermediate_ == '(') g0_ = char(c);
          if (escIntermediate_ == ')') g1_ = char(c);
          state_ = State::Ground;
        } else if (c == kEsc) {
          state_ = State::Escape;
        } else if (c == kCan || c == kSub) {
          state_ = State::Ground;
        }
        break;
      case State::Csi:
        if (c >= 0x40 && c <= 0x7E) {
          CsiFinal(c);
          state_ = State::Ground;
        } else if (c >= 0x20 && c <= 0x3F) {
          if (seq_.size() < kMaxSequence) seq_.push_back(char(c));
        } else if (c == kEsc) {
          state_ = State::Escape;
        } else if (c == kCan || c == kSub) {
          state_ = State::Ground;
        }
        break;
      case State::String:
        if (c == kBel) state_ = State::Ground;
        if (c == kEsc) state_ = State::StringEscape;
        break;
      case State::StringEscape:
        state_ = c == '\\' ? State::Ground : c == kEsc ? State::StringEscape : State::String;
        break;
    }
    if (!Busy()) boundary = i + 1;
  }
  return boundary;
}

void OutputScanner::EscapeFinal(uint8_t c) {
  if (c == '=') appKeypad_ = true;
  if (c == '>') appKeypad_ = false;
  if (c == 'c') Reset();  // full reset: the terminal's power-on modes
  if (c == '7') SaveCursor();
  if (c == '8') RestoreCursor();
}

void OutputScanner::PrivateMode(int mode, bool on) {
  const int bit = ReportBit(mode);
  if (bit >= 0) {
    reports_ = on ? reports_ | (1u << bit) : reports_ & ~(1u << bit);
    return;
  }
  switch (mode) {
    case 1: appCursor_ = on; break;
    case 6: originMode_ = on; break;
    case 66: appKeypad_ = on; break;
    case 47: case 1047: case 1049: altScreen_ = on; break;
    default: break;
  }
}

void OutputScanner::CsiFinal(uint8_t final) {
  const char leader = !seq_.empty() && seq_[0] >= '<' && seq_[0] <= '?' ? seq_[0] : 0;
  const std::string_view body = leader ? std::string_view(seq_).substr(1) : std::string_view(seq_);
  // An SGR (every few words of coloured output) changes nothing kept here:
  // its parameters are not read.
  if (final == 'm' && leader != '>') return;
  const bool intermediate = body.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos;
  const std::vector<int> p = Params(body);
  // A soft reset (CSI ! p) included: tmux carries out none, nor does the
  // libvterm of the screen underneath, so the modes stay as the child set them.
  if (intermediate) return;
  if ((final == 'h' || final == 'l') && leader == '?') {
    for (int m : p) PrivateMode(m, final == 'h');
  } else if ((final == 'h' || final == 'l') && leader == 0) {
    for (int m : p) {
      if (m == 4) insert_ = final == 'h';
    }
  } else if (final == 'n' && (leader == 0 || leader == '?') && p[0] == 6) {
    ++positionQueries_;
  } else if ((final == 's' || final == 'u') && leader == 0) {
    // SCOSC and SCORC, as DECSC and DECRC.
    if (final == 's') SaveCursor();
    if (final == 'u') RestoreCursor();
  } else if (final == 'r' && leader == 0) {
    top_ = std::max(Or(p[0], 1), 1) - 1;
  } else if (final == 'm' && leader == '>') {
    // Modifier reporting of other keys (xterm): resource 4.
    // Without a level, the terminal's own default comes back.
    if (Or(p[0], -1) == 4) modifyOtherKeys_ = p.size() > 1 && p[1] >= 0 ? p[1] : -1;
  } else if (final == 'u' && leader == '>') {
    if (kittyDepth_ < int(kitty_.size())) {
      kitty_[size_t(kittyDepth_++)] = Or(p[0], 0);
    } else {
      std::rotate(kitty_.begin(), kitty_.begin() + 1, kitty_.end());
      kitty_.back() = Or(p[0], 0);
    }
  } else if (final == 'u' && leader == '<') {
    kittyDepth_ = std::max(0, kittyDepth_ - std::max(Or(p[0], 1), 1));
  } else if (final == 'u' && leader == '=') {
    int& flags = kittyDepth_ > 0 ? kitty_[size_t(kittyDepth_ - 1)] : kittyFlags_;
    const int v = Or(p[0], 0), how = p.size() > 1 ? Or(p[1], 1) : 1;
    flags = how == 2 ? flags | v : how == 3 ? flags & ~v : v;
  }
}

void OutputScanner::SaveCursor() { saved_ = Saved{originMode_, shiftOut_, g0_, g1_}; }

void OutputScanner::RestoreCursor() {
  originMode_ = saved_.originMode;
  shiftOut_ = saved_.shiftOut;
  g0_ = saved_.g0;
  g1_ = saved_.g1;
}

namespace {
int KittyNow(const std::array<int, 16>& stack, int depth, int main) { return depth > 0 ? stack[size_t(depth - 1)] : main; }
}  // namespace

std::string OutputScanner::OwnBytes() const {
  std::string out;
  for (size_t i = 0; i < std::size(kReportModes); ++i) {
    if (reports_ & (1u << i)) out += "\x1b[?" + std::to_string(kReportModes[i]) + "l";
  }
  if (modifyOtherKeys_ > 0) out += "\x1b[>4;0m";
  if (KittyNow(kitty_, kittyDepth_, kittyFlags_) != 0) out += "\x1b[=0;1u";
  if (insert_) out += "\x1b[4l";
  if (originMode_) out += "\x1b[?6l";
  if (g0_ != 'B') out += "\x1b(B";
  if (shiftOut_) out += "\x0f";
  return out;
}

std::string OutputScanner::ModeBytes(bool origin) const {
  std::string out;
  for (size_t i = 0; i < std::size(kReportModes); ++i) {
    if (reports_ & (1u << i)) out += "\x1b[?" + std::to_string(kReportModes[i]) + "h";
  }
  // A level the child set, 0 too: the pop-up's end puts the terminal's default back.
  if (modifyOtherKeys_ >= 0) out += "\x1b[>4;" + std::to_string(modifyOtherKeys_) + "m";
  const int kitty = KittyNow(kitty_, kittyDepth_, kittyFlags_);
  if (kitty != 0) out += "\x1b[=" + std::to_string(kitty) + ";1u";
  if (insert_) out += "\x1b[4h";
  if (originMode_ && origin) out += "\x1b[?6h";
  out += appCursor_ ? "\x1b[?1h" : "\x1b[?1l";
  out += appKeypad_ ? "\x1b=" : "\x1b>";
  return out;
}

std::string OutputScanner::CharsetBytes() const {
  std::string out;
  if (g0_ != 'B') out += std::string("\x1b(") + g0_;
  if (g1_ != 'B') out += std::string("\x1b)") + g1_;
  if (shiftOut_) out += "\x0e";
  return out;
}

}  // namespace qv::platform
