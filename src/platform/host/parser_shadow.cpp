#include "platform/host/parser_shadow.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv::platform {

namespace {

constexpr uint64_t kArgMissing = (uint64_t(1) << 31) - 1;
constexpr uint64_t kArgFlagMore = uint64_t(1) << 31;
constexpr uint64_t kArgMask = ~kArgFlagMore & 0xFFFFFFFFu;

bool Printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// The final bytes of the CSIs the screen follows the cursor through: those
// libvterm moves past a margin (CUU, CUD, CNL, CPL), DECSTBM, CSI s and u,
// and every move that ends a wait to wrap even where it leaves the cursor in
// place (CUF, CUB, CHA, CUP, HPA, HPR, VPA, VPR, HVP, HPB, VPB), which
// libvterm reports no move for.
bool MoveFinal(unsigned char c) {
  switch (c) {
    case 'A': case 'B': case 'E': case 'F': case 'r': case 's': case 'u':
    case 'C': case 'D': case 'G': case 'H': case '`': case 'a': case 'd': case 'e': case 'f': case 'j': case 'k':
      return true;
    default:
      return false;
  }
}

// The high bit of each of the eight bytes at `b` that is not printable
// ASCII: a high bit, one that adding one gives a high bit (7Fh), one below
// 20h. A carry or borrow sets bits only above a byte that has its own, so
// the first set is the first byte that is not printable. Word by word, the
// scan of a run of text costs a fraction of a compare a byte.
uint64_t NotPrintable(const unsigned char* b) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  uint64_t x;
  std::memcpy(&x, b, sizeof x);
  return ((x | (x + kOnes)) & kHigh) | ((x - 0x20 * kOnes) & ~x & kHigh);
}

// Which of the eight bytes a mask from NotPrintable flags first.
size_t FirstFlagged(uint64_t mask) {
  return size_t(std::endian::native == std::endian::little ? std::countr_zero(mask) : std::countl_zero(mask)) / 8;
}

// Where the run of printable bytes that starts at `from` ends, before `end`
// and at most `maxRun` on.
size_t RunEnd(const unsigned char* b, size_t from, size_t end, size_t maxRun) {
  size_t j = from + 1;
  const size_t stop = end - from > maxRun ? from + maxRun : end;
  for (; j + 8 <= stop; j += 8) {
    if (const uint64_t mask = NotPrintable(b + j)) return j + FirstFlagged(mask);
  }
  while (j < stop && Printable(b[j])) ++j;
  return j;
}

}  // namespace

// (Inlined: it runs for every SGR, in the loop of Next.)
[[gnu::always_inline]] inline bool ParserShadow::TakeParameters(const unsigned char* b, size_t& i, size_t end) {
  for (; i < end && b[i] >= '0' && b[i] <= ';'; ++i) {
    const unsigned char c = b[i];
    if (c >= ':' && argIndex_ == kMaxCsiParameters - 1) return false;
    if (paramsLength_ < int(sizeof params_)) params_[paramsLength_++] = char(c);
    if (c <= '9') {
      if (argIndex_ == 0) {
        if (arg0_ == kArgMissing) arg0_ = 0;
        arg0_ = arg0_ * 10 + (c - '0');
      }
    } else {
      if (c == ':' && argIndex_ == 0) arg0_ |= kArgFlagMore;
      ++argIndex_;
    }
  }
  return true;
}

// (Inlined: it is asked at the start of every run.)
[[gnu::always_inline]] inline bool ParserShadow::Plain() const {
  // A run starts a new text call (the screen hands libvterm what comes before
  // it first), decoded by the GL set's decoder; and where libvterm was in the
  // middle of a text call, it would have gone on with the same decoder.
  return state_ == State::Ground && !lost_ && !insert_ && single_ == 0 && charsets_[gl_] != Charset::Other &&
         owed_[gl_] == 0 && (call_ == kNoCall || call_ == gl_);
}

ParserShadow::Stop ParserShadow::Next(std::string_view bytes, size_t from, size_t end, size_t minRun, size_t maxRun,
                                      bool behind) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = from;
  auto owing = [this] { return state_ == State::Ground && call_ != kNoCall && owed_[call_] > 0; };
  while (i < end) {
    if (behind) {
      // Only what the screen follows itself goes by: text, line ends, and an
      // SGR up to its final byte; an escape that turns out to be anything
      // else stops at its first byte that is not an SGR's.
      const unsigned char c = b[i];
      if (state_ == State::Ground) {
        if (c == '\r' || c == '\n') return Stop{Stop::LineEnd, i, 1};
        if (c == 0x1B) {
          escAt_ = i;  // (from the ground state)
          call_ = kNoCall;
          intermediates_ = 0;
          state_ = State::Esc;
          ++i;
          if (i == end || b[i] != '[') continue;
          // A CSI, most often an SGR between words: its introducer and
          // parameters as Step takes them, without a round of the checks
          // below for each byte.
          leader_ = false;
          argIndex_ = 0;
          arg0_ = kArgMissing;
          paramsLength_ = 0;
          state_ = State::CsiArgs;
          ++i;
          if (!TakeParameters(b, i, end)) return Stop{Stop::OverlongCsi, i, 0};
          // (No parameter yet: the leader may still come.)
          if (paramsLength_ == 0) state_ = State::CsiLeader;
          if (i == end) continue;
          if (b[i] == 'm') return Stop{Stop::Pen, i, 0};
          return Stop{Stop::CatchUp, i, 0};
        }
        if (!Printable(c) || !Plain()) return Stop{Stop::CatchUp, i, 0};
        const size_t j = RunEnd(b, i, end, maxRun);
        if (j - i >= minRun) return Stop{Stop::PlainRun, i, j - i};
        FollowPlain();
        i = j;
        continue;
      } else if (state_ == State::Esc) {
        if (c != '[' || intermediates_ != 0) return Stop{Stop::CatchUp, i, 0};
      } else if (state_ == State::CsiLeader || state_ == State::CsiArgs) {
        const bool parameter = (c >= '0' && c <= '9') || c == ';' || c == ':';
        if (!parameter && (c != 'm' || leader_)) return Stop{Stop::CatchUp, i, 0};
      } else {
        return Stop{Stop::CatchUp, i, 0};
      }
    }
    if (Printable(b[i]) && Plain()) {
      const size_t j = RunEnd(b, i, end, maxRun);
      if (j - i >= minRun) return Stop{Stop::PlainRun, i, j - i};
      // Too short to be worth it: libvterm takes it.
      FollowPlain();
      i = j;
      continue;
    }
    if ((state_ == State::CsiArgs || (state_ == State::CsiLeader && b[i] < 0x3C)) && b[i] >= '0' && b[i] <= ';') {
      // A CSI's parameters, as Step takes them, without a round of the
      // checks below for each byte (an SGR ends every few words of colour).
      state_ = State::CsiArgs;
      if (!TakeParameters(b, i, end)) return Stop{Stop::OverlongCsi, i, 0};
      continue;
    }
    if (state_ == State::CsiArgs && argIndex_ == kMaxCsiParameters - 1 && (b[i] == ';' || b[i] == ':')) {
      return Stop{Stop::OverlongCsi, i, 0};
    }
    if ((b[i] == 'b' || b[i] == 'm') &&
        (state_ == State::CsiArgs || state_ == State::CsiIntermed || state_ == State::CsiLeader) && !leader_ &&
        (state_ != State::CsiIntermed || intermediates_ == 0)) {
      return Stop{b[i] == 'b' ? Stop::Repeat : Stop::Pen, i, 0};
    }
    if ((b[i] == 'h' || b[i] == 'l') && leader_ && (state_ == State::CsiArgs || state_ == State::CsiLeader)) {
      return Stop{Stop::Mode, i, 0};
    }
    if (MoveFinal(b[i]) && !leader_ && (state_ == State::CsiArgs || state_ == State::CsiLeader)) {
      return Stop{Stop::Move, i, 0};
    }
    if ((b[i] == '7' || b[i] == '8') && state_ == State::Esc && intermediates_ == 0) return Stop{Stop::Move, i, 0};
    if ((b[i] < 0x20 || b[i] == 0x7F) && owing()) return Stop{Stop::BrokenUtf8, seqStart_, i - seqStart_};
    const bool endsString = (state_ == State::String && b[i] == 0x07) || (state_ == State::EscInString && b[i] == '\\');
    if (endsString && DcsToDrop()) return Stop{Stop::BadRequest, i, 0};
    // What cancels the string or starts another escape is libvterm's own.
    if (state_ == State::EscInString && (b[i] < 0x20 || b[i] == 0x7F) && b[i] != 0x18 && b[i] != 0x1A &&
        b[i] != 0x1B) {
      return Stop{Stop::StringControl, i, 0};
    }
    // A wide glyph in the last two columns leaves libvterm's cursor on its
    // first column while the wrap waits, where a tab still has a column to go.
    if (b[i] >= 0xE0 && b[i] <= 0xF7 && state_ == State::Ground && single_ == 0) wideMayWait_ = true;
    if (wideMayWait_ && ((b[i] == 0x09 && state_ == State::Ground) ||
                         (b[i] == 'I' && !leader_ && (state_ == State::CsiArgs || state_ == State::CsiLeader)))) {
      return Stop{Stop::Tab, i, 0};
    }
    if (b[i] >= 0xC0 && b[i] <= 0xFD && state_ == State::Ground && single_ == 0) {
      // A C1 control written in UTF-8 has a width of -1 to libvterm, which
      // moves its cursor back, off the screen at the left.
      if (b[i] == 0xC2 && i + 1 < end && b[i + 1] >= 0x80 && b[i + 1] < 0xA0) return Stop{Stop::BrokenUtf8, i, 2};
      seqStart_ = i;
    }
    if (b[i] >= 0xC0 && b[i] <= 0xF7 && state_ == State::Ground && single_ == 0 && (decGraphics_[gl_] || everyGlyph_) &&
        owed_[kUtf8Decoder] == 0) {
      const size_t n = b[i] >= 0xF0 ? 4 : b[i] >= 0xE0 ? 3 : 2;
      size_t k = 1;
      while (k < n && i + k < end && b[i + k] >= 0x80 && b[i + k] < 0xC0) ++k;
      // A character cut short by a byte that cannot go on with it is no
      // glyph: the decoder takes it, and it ends up broken like any other.
      if (k == n || i + k == end) return Stop{Stop::Utf8Glyph, i, k};
    }
    if (b[i] == 0x0E || b[i] == 0x0F ||
        (state_ == State::Esc && intermediates_ == 1 && firstIntermediate_ >= '(' && firstIntermediate_ <= '+' &&
         b[i] >= 0x30 && b[i] < 0x7F) ||
        // (an escape right after a string's ESC ends the string and acts)
        ((state_ == State::Esc || state_ == State::EscInString) && intermediates_ == 0 &&
         (b[i] == 'c' || b[i] == 'n' || b[i] == 'o'))) {
      return Stop{Stop::Charset, i, 0};
    }
    // An escape that cuts another short is not one libvterm can be spared.
    if (b[i] == 0x1B) escAt_ = state_ == State::Ground ? i : std::string_view::npos;
    Step(b[i]);
    ++i;
  }
  // A window ends between characters; what is left of one there is broken too.
  if (owing()) return Stop{Stop::BrokenUtf8, seqStart_, end - seqStart_};
  return Stop{Stop::End, end, 0};
}

bool ParserShadow::StatusRequest() const {
  return dcs_ && (state_ == State::String || state_ == State::EscInString) &&
         std::string_view(head_, size_t(headLength_)).starts_with("$q");
}

bool ParserShadow::DcsToDrop() const {
  if (!dcs_ || (state_ != State::String && state_ != State::EscInString)) return false;
  if (!whole_) return true;
  // The settings libvterm 0.1.4 answers.
  const std::string_view head(head_, size_t(headLength_));
  for (std::string_view known : {"$qm", "$qr", "$qs", "$q q", "$q\"q"}) {
    if (head == known) return false;
  }
  return true;
}

ParserShadow::Sets ParserShadow::CurrentSets() const {
  Sets sets;
  for (int set = 0; set < 2; ++set) {
    sets.g[set] = decGraphics_[set] ? '0' : charsets_[set] == Charset::Other ? 'A' : 'B';
  }
  sets.gl = gl_;
  return sets;
}

std::string ParserShadow::BytesToSets(const Sets& to) const {
  const Sets now = CurrentSets();
  std::string out;
  for (int set = 0; set < 2; ++set) {
    if (to.g[set] == now.g[set]) continue;
    out += set == 0 ? "\x1b(" : "\x1b)";
    out += to.g[set];
  }
  if (to.gl != now.gl) out += to.gl == 0 ? "\x0f" : to.gl == 1 ? "\x0e" : to.gl == 2 ? "\x1bn" : "\x1bo";
  return out;
}

void ParserShadow::Follow(std::string_view bytes) {
  for (char c : bytes) Step(static_cast<unsigned char>(c));
}

void ParserShadow::Step(unsigned char c) {
  // The order of libvterm's vterm_input_write: these bytes act in every state.
  if (c == 0x00 || c == 0x7F) {
    call_ = kNoCall;
    if (state_ == State::String || state_ == State::EscInString) whole_ = false;
    return;
  }
  if (c == 0x18 || c == 0x1A) {  // CAN, SUB
    call_ = kNoCall;
    state_ = State::Ground;
    return;
  }
  if (c == 0x1B) {
    call_ = kNoCall;
    intermediates_ = 0;
    state_ = state_ == State::String ? State::EscInString : State::Esc;
    return;
  }
  if (c < 0x20 && !(c == 0x07 && state_ == State::String)) {
    // A control is carried out whatever the state.
    call_ = kNoCall;
    if (state_ == State::String || state_ == State::EscInString) whole_ = false;
    if (c == 0x0E) gl_ = 1;  // SO
    if (c == 0x0F) gl_ = 0;  // SI
    return;
  }
  if (state_ != State::Ground) call_ = kNoCall;
  switch (state_) {
    case State::EscInString:
      if (c == '\\') {
        state_ = State::Ground;
        return;
      }
      state_ = State::Esc;
      [[fallthrough]];
    case State::Esc:
      if (c == 'P' || c == ']') {
        state_ = State::String;
        dcs_ = c == 'P';
        whole_ = true;
        headLength_ = 0;
      } else if (c == '[') {
        leader_ = false;
        argIndex_ = 0;
        arg0_ = kArgMissing;
        paramsLength_ = 0;
        state_ = State::CsiLeader;
      } else if (c >= 0x20 && c <= 0x2F) {
        if (intermediates_ == 0) firstIntermediate_ = c;
        if (intermediates_ < 15) ++intermediates_;
      } else if (intermediates_ == 0 && c >= 0x40 && c < 0x60) {
        // A C1 control written as ESC and a letter.
        if (c == 'N') single_ = 2;
        if (c == 'O') single_ = 3;
        state_ = State::Ground;
      } else if (c >= 0x30 && c < 0x7F) {
        Escape(c);
        state_ = State::Ground;
      }
      return;
    case State::CsiLeader:
      if (c >= 0x3C && c <= 0x3F) {
        leader_ = true;
        return;
      }
      state_ = State::CsiArgs;
      [[fallthrough]];
    case State::CsiArgs:
      if (((c >= '0' && c <= '9') || c == ':' || c == ';') && paramsLength_ < int(sizeof params_)) {
        params_[paramsLength_++] = char(c);
      }
      if (c >= '0' && c <= '9') {
        if (argIndex_ == 0) {
          if (arg0_ == kArgMissing) arg0_ = 0;
          arg0_ = arg0_ * 10 + (c - '0');
        }
        return;
      }
      if (c == ':' || c == ';') {
        if (c == ':' && argIndex_ == 0) arg0_ |= kArgFlagMore;
        ++argIndex_;
        return;
      }
      intermediates_ = 0;
      state_ = State::CsiIntermed;
      [[fallthrough]];
    case State::CsiIntermed:
      if (c >= 0x20 && c <= 0x2F) {
        if (intermediates_ < 15) ++intermediates_;
        return;
      }
      if (c >= 0x40 && c <= 0x7E) Csi(c);
      state_ = State::Ground;  // dispatched, or an invalid CSI dropped
      return;
    case State::String:
      if (c == 0x07) {
        state_ = State::Ground;
      } else if (headLength_ < kHeadCap) {
        head_[headLength_++] = char(c);
      }
      return;
    case State::Ground:
      Text(c);
      return;
  }
}

void ParserShadow::Text(unsigned char c) {
  if (single_ != 0) {
    // A single shift decodes one character with G2 or G3, in a call of its own.
    if (Printable(c) && (charsets_[single_] != Charset::Utf8 || owed_[single_] == 0)) {
      single_ = 0;
      call_ = kNoCall;
    } else {
      lost_ = true;
    }
    return;
  }
  if (call_ == kNoCall) call_ = c < 0x80 ? gl_ : kUtf8Decoder;
  // A table set stops at a byte above 7Fh, which starts a UTF-8 call of its own.
  if (call_ != kUtf8Decoder && charsets_[call_] != Charset::Utf8) {
    if (c < 0x80) return;
    call_ = kUtf8Decoder;
  }
  int& owed = owed_[call_];
  if (c < 0x80) {
    owed = 0;
  } else if (c < 0xC0) {
    if (owed > 0) --owed;
  } else if (c < 0xE0) {
    owed = 1;
  } else if (c < 0xF0) {
    owed = 2;
  } else if (c < 0xF8) {
    owed = 3;
  } else if (c < 0xFC) {
    owed = 4;
  } else if (c < 0xFE) {
    owed = 5;
  }  // FEh and FFh are invalid and leave what is owed
}

void ParserShadow::Escape(unsigned char final) {
  if (intermediates_ == 1 && firstIntermediate_ >= '(' && firstIntermediate_ <= '+') {
    // SCS: the sets libvterm knows are DEC drawing ('0'), UK ('A') and ASCII ('B').
    const int set = firstIntermediate_ - '(';
    if (final == 'B') {
      charsets_[set] = Charset::Ascii;
    } else if (final == '0' || final == 'A') {
      charsets_[set] = Charset::Other;
    } else {
      return;
    }
    decGraphics_[set] = final == '0';
    owed_[set] = 0;
    return;
  }
  if (intermediates_ == 1 && firstIntermediate_ == '#') lineSizes_ = true;
  if (intermediates_ != 0) return;
  if (final == 'c') Reset();  // RIS
  if (final == 'n') gl_ = 2;  // LS2
  if (final == 'o') gl_ = 3;  // LS3
}

void ParserShadow::Csi(unsigned char final) {
  // SM and RM take their first parameter only; IRM is mode 4.
  if (leader_ || intermediates_ != 0 || (final != 'h' && final != 'l')) return;
  if ((arg0_ & kArgMask) == kArgMissing) return;
  if ((arg0_ & kArgMask) == 4) insert_ = final == 'h';
  if ((arg0_ & kArgMask) == 20) newline_ = final == 'h';  // LNM
}

void ParserShadow::Reset() {
  for (int set = 0; set < 4; ++set) {
    charsets_[set] = Charset::Utf8;
    decGraphics_[set] = false;
    owed_[set] = 0;
  }
  gl_ = 0;
  single_ = 0;
  insert_ = false;
  newline_ = false;
}

}  // namespace qv::platform
