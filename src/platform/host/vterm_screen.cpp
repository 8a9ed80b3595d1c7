#include "platform/host/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>

#include "platform/cells/clusters.h"
#include "platform/cells/cp437.h"
#include "platform/host/child_keys.h"

namespace qv::platform {

namespace {

Colour FromVterm(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return Colour{};
  if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::Palette(c.indexed.idx);
  return Colour{Colour::Rgb, 0, c.rgb.red, c.rgb.green, c.rgb.blue};
}

// libvterm's cursor shapes as DECSCUSR numbers (steady is the even one).
int DecscusrOf(int shape, bool blink) {
  int base = shape == VTERM_PROP_CURSORSHAPE_UNDERLINE ? 3 : shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? 5 : 1;
  return blink ? base : base + 1;
}

}  // namespace

struct VtermCallbacks {
  static VtermScreen& Self(void* user) { return *static_cast<VtermScreen*>(user); }

  static int PutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    VtermScreen& s = Self(user);
    s.lastGlyphWidth_ = info->width;  // what a REP repeats, and steps by
    s.glyphOwed_ = false;             // libvterm remembers this one itself
    if (pos.row < 0 || pos.row >= s.rows_ || pos.col < 0 || pos.col >= s.cols_) return 0;
    // A combining mark with no glyph before it to join: terminals drop it.
    if (info->width == 0) return 1;
    DisplayCell* row = s.active_->Row(pos.row);
    // A glyph comes again with each combining part that joins it: the cell
    // keeps them all.
    size_t parts = 1;
    while (parts < VTERM_MAX_CHARS_PER_CELL && info->chars[parts]) ++parts;
    char32_t ch = info->chars[0];
    if (parts > 1) {
      std::u32string chars(info->chars, info->chars + parts);
      // Marks joining a glyph of the line-drawing set keep it so.
      const char32_t was = ClusterParts(row[pos.col].ch)[0];
      if (IsLineDrawing(was) && DecGraphic(char(was - kLineDrawingBase)) == chars[0]) chars[0] = was;
      ch = ClusterOf(chars);
    }
    if (s.lineDrawing_ && parts == 1) {
      // Every glyph of the set: its letters that draw themselves too.
      const char letter = ch >= 0x20 && ch < 0x7F ? char(ch) : DecLetterOf(ch);
      if (letter) ch = LineDrawingOf(letter);
    }
    const int end = std::min(pos.col + std::max(info->width, 1), s.cols_);
    // Half of a wide glyph written over leaves the other half blank, as a
    // terminal shows it.
    const auto [first, last] = s.BreakWideGlyphs(row, pos.col, end);
    FillCells(row + pos.col, 1, DisplayCell{ch, 1, s.pen_});
    if (end > pos.col + 1) FillCells(row + pos.col + 1, size_t(end - pos.col - 1), DisplayCell{0, 0, s.pen_});
    s.Damage(pos.row, first, last);
    // In the last column the wrap waits for the next glyph; any move of the
    // cursor away from the glyph ends the wait (libvterm's rule).
    s.wrapPending_ = s.autowrap_ && pos.col + std::max(info->width, 1) >= s.cols_;
    s.wideAtEdge_ = !s.autowrap_ && info->width == 2 && pos.col + 2 == s.cols_;
    s.wrapRow_ = pos.row;
    s.wrapCol_ = pos.col;
    return 1;
  }

  static int MoveCursor(VTermPos pos, VTermPos, int, void* user) {
    VtermScreen& s = Self(user);
    if (pos.row != s.wrapRow_ || pos.col != s.wrapCol_) s.wrapPending_ = false;
    return 1;
  }

  static int ScrollRect(VTermRect r, int downward, int rightward, void* user) {
    VtermScreen& s = Self(user);
    // Whole rows turn in the ring; anything narrower comes back as a move and an erase.
    if (rightward != 0 || r.start_col != 0 || r.end_col != s.cols_) return 0;
    s.active_->ScrollRows(r.start_row, r.end_row, downward, s.Blank());
    s.DamageRows(r.start_row, r.end_row);
    return 1;
  }

  static int MoveRect(VTermRect dest, VTermRect src, void* user) {
    VtermScreen& s = Self(user);
    // libvterm's rectangles can reach off the screen (after a glyph it gave a
    // negative width): only the part inside, at both ends, is moved.
    const int dx = dest.start_col - src.start_col, dy = dest.start_row - src.start_row;
    const int left = std::max({dest.start_col, src.start_col + dx, dx, 0});
    const int right = std::min({dest.end_col, src.end_col + dx, s.cols_ + dx, s.cols_});
    const int top = std::max({dest.start_row, src.start_row + dy, dy, 0});
    const int bottom = std::min({dest.end_row, src.end_row + dy, s.rows_ + dy, s.rows_});
    if (left >= right || top >= bottom) return 1;
    s.active_->MoveRect(left, top, left - dx, top - dy, right - left, bottom - top);
    for (int row = top; row < bottom; ++row) s.Damage(row, left, right);
    return 1;
  }

  static int Erase(VTermRect r, int /*selective*/, void* user) {
    VtermScreen& s = Self(user);
    const DisplayCell blank = s.Blank();
    const int endRow = std::min(r.end_row, s.rows_), endCol = std::min(r.end_col, s.cols_);
    const int startCol = std::max(r.start_col, 0);
    if (startCol >= endCol) return 1;
    for (int row = std::max(r.start_row, 0); row < endRow; ++row) {
      s.active_->Blank(startCol, row, endCol - startCol, blank);
      s.Damage(row, startCol, endCol);
    }
    return 1;
  }

  static int InitPen(void* user) {
    // A reset: the pen, and the modes that libvterm does not report.
    Self(user).pen_ = Style{};
    Self(user).autowrap_ = true;
    Self(user).shadow_.StopAtEveryGlyph(false);
    Self(user).origin_ = false;
    Self(user).vtOriginOff_ = false;
    Self(user).leftRightMargins_ = false;
    Self(user).saved_ = false;
    Self(user).resetSeen_ = true;
    Self(user).regionTop_ = 0;
    Self(user).regionBottom_ = -1;
    Self(user).vtPen_ = Self(user).vtPenWanted_ = VtermScreen::VtermPen{};
    return 1;
  }

  static int SetPenAttr(VTermAttr attr, VTermValue* val, void* user) {
    VtermScreen& s = Self(user);
    Style& p = s.pen_;
    // What libvterm now has, part by part (it is told the rest only when it
    // next takes bytes, so a part it was not told of stays wanted).
    VtermScreen::VtermPen& has = s.vtPen_;
    VtermScreen::VtermPen& wants = s.vtPenWanted_;
    switch (attr) {
      case VTERM_ATTR_BOLD: p.bold = has.bold = wants.bold = val->boolean != 0; return 1;
      case VTERM_ATTR_UNDERLINE:
        p.underline = val->number != 0;
        has.underline = wants.underline = val->number;
        return 1;
      case VTERM_ATTR_ITALIC: p.italic = has.italic = wants.italic = val->boolean != 0; return 1;
      case VTERM_ATTR_BLINK: p.blink = has.blink = wants.blink = val->boolean != 0; return 1;
      case VTERM_ATTR_REVERSE: p.reverse = has.reverse = wants.reverse = val->boolean != 0; return 1;
      case VTERM_ATTR_STRIKE: p.strike = has.strike = wants.strike = val->boolean != 0; return 1;
      case VTERM_ATTR_FONT: has.font = wants.font = val->number; return 1;  // not shown
      case VTERM_ATTR_FOREGROUND: p.fore = has.fore = wants.fore = FromVterm(val->color); return 1;
      case VTERM_ATTR_BACKGROUND: p.back = has.back = wants.back = FromVterm(val->color); return 1;
      default: return 1;
    }
  }

  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    VtermScreen& s = Self(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: s.cursorVisible_ = val->boolean != 0; break;
      case VTERM_PROP_CURSORBLINK: s.cursorBlink_ = val->boolean != 0; break;
      case VTERM_PROP_CURSORSHAPE: s.cursorShape_ = val->number; break;
      case VTERM_PROP_ALTSCREEN:
        // Entering, libvterm erases the alternate screen next.
        s.active_ = val->boolean ? &s.alt_ : &s.primary_;
        s.DamageRows(0, s.rows_);
        break;
      case VTERM_PROP_REVERSE:
        s.reverseScreen_ = val->boolean != 0;
        s.DamageRows(0, s.rows_);
        break;
      default: break;
    }
    if (s.started_ && (prop == VTERM_PROP_CURSORSHAPE || prop == VTERM_PROP_CURSORBLINK)) {
      s.cursorAsked_ = DecscusrOf(s.cursorShape_, s.cursorBlink_);
    }
    return 1;
  }

  static int Bell(void* user) {
    VtermScreen& s = Self(user);
    if (s.onBell_) s.onBell_();
    return 1;
  }

  static int Resize(int rows, int cols, VTermPos* delta, void* user) {
    VtermScreen& s = Self(user);
    // A cursor below the new bottom takes its rows along: the top ones go.
    VTermPos cursor;
    vterm_state_get_cursorpos(s.state_, &cursor);
    const int lost = std::max(0, cursor.row - (rows - 1));
    if (lost > 0) {
      s.primary_.ScrollRows(0, s.rows_, lost, s.Blank());
      if (s.active_ == &s.alt_) s.alt_.ScrollRows(0, s.rows_, lost, s.Blank());
      delta->row = -lost;
    }
    s.primary_.Resize(cols, rows, s.Blank());
    s.alt_.Resize(cols, rows, s.Blank());
    s.cols_ = cols;
    s.rows_ = rows;
    s.damageFirst_.assign(size_t(rows), cols);
    s.damageEnd_.assign(size_t(rows), 0);
    s.damaged_ = s.allDamaged_ = false;
    ++s.generation_;
    return 1;
  }

  static int SetLineInfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

  static void Output(const char* bytes, size_t len, void* user) {
    VtermScreen& s = Self(user);
    if (!s.answer_ && !s.keying_) return;
    s.toChild_.append(bytes, len);
    // Kept out of origin mode, libvterm reports the mode reset (DECRPM).
    constexpr std::string_view kOriginReset = "?6;2$y";
    if (s.vtOriginOff_ && std::string_view(bytes, len).ends_with(kOriginReset)) {
      s.toChild_[s.toChild_.size() - 3] = '1';
    }
  }

  static constexpr VTermStateCallbacks kState = {
      PutGlyph, MoveCursor, ScrollRect, MoveRect, Erase, InitPen, SetPenAttr, SetTermProp, Bell, Resize, SetLineInfo,
  };
};

VtermScreen::VtermScreen(int cols, int rows) : vt_(vterm_new(rows, cols)), cols_(cols), rows_(rows) {
  primary_.Reset(cols, rows, Blank());
  alt_.Reset(cols, rows, Blank());
  damageFirst_.assign(size_t(rows), cols);
  damageEnd_.assign(size_t(rows), 0);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtermCallbacks::Output, this);
  state_ = vterm_obtain_state(vt_);
  vterm_state_set_callbacks(state_, &VtermCallbacks::kState, this);
  vterm_state_reset(state_, 1);
  SaveResetCursor();
  damaged_ = false;
  std::fill(damageFirst_.begin(), damageFirst_.end(), cols_);
  std::fill(damageEnd_.begin(), damageEnd_.end(), 0);
  started_ = true;
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
  if (probe_) vterm_free(probe_);
}

int VtermScreen::GlyphWidth(std::string_view glyph) {
  // libvterm's own widths, from a terminal of one row kept for the purpose.
  if (!probe_) {
    probe_ = vterm_new(1, 4);
    vterm_set_utf8(probe_, 1);
    vterm_state_reset(vterm_obtain_state(probe_), 1);
  }
  vterm_input_write(probe_, "\r\x1b[K", 4);
  vterm_input_write(probe_, glyph.data(), glyph.size());
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(probe_), &pos);
  return pos.col;
}

DisplayCell VtermScreen::Blank() const {
  // An erased cell keeps the pen's background only, as a terminal erases.
  DisplayCell c;
  c.style.back = pen_.back;
  c.erased = true;
  return c;
}

void VtermScreen::Damage(int row, int col, int endCol) {
  ++generation_;
  if (allDamaged_ || row < 0 || row >= rows_) return;
  damageFirst_[size_t(row)] = std::min(damageFirst_[size_t(row)], std::max(col, 0));
  damageEnd_[size_t(row)] = std::max(damageEnd_[size_t(row)], std::min(endCol, cols_));
  damaged_ = true;
}

void VtermScreen::DamageRows(int top, int bottom) {
  if (top <= 0 && bottom >= rows_) {
    // The whole screen (every scrolled line): one flag, not a span per row.
    ++generation_;
    allDamaged_ = damaged_ = true;
    return;
  }
  for (int row = std::max(top, 0); row < std::min(bottom, rows_); ++row) Damage(row, 0, cols_);
}

void VtermScreen::ReportDamage() {
  if (!damaged_) return;
  damaged_ = false;
  if (allDamaged_) {
    allDamaged_ = false;
    std::fill(damageFirst_.begin(), damageFirst_.end(), cols_);
    std::fill(damageEnd_.begin(), damageEnd_.end(), 0);
    if (onDamage_) onDamage_(0, 0, cols_, rows_);
    return;
  }
  // Rows with the same span go out as one rectangle (a scroll is one call).
  int row = 0;
  while (row < rows_) {
    const int first = damageFirst_[size_t(row)], end = damageEnd_[size_t(row)];
    if (first >= end) {
      ++row;
      continue;
    }
    int last = row + 1;
    while (last < rows_ && damageFirst_[size_t(last)] == first && damageEnd_[size_t(last)] == end) ++last;
    for (int r = row; r < last; ++r) {
      damageFirst_[size_t(r)] = cols_;
      damageEnd_[size_t(r)] = 0;
    }
    if (onDamage_) onDamage_(first, row, end - first, last - row);
    row = last;
  }
}

void VtermScreen::Write(std::string_view bytes) {
  // libvterm carries an escape sequence over from one call to the next, but
  // garbles a character cut between two calls: its start waits for the rest.
  std::string joined;
  if (!cutChar_.empty()) {
    joined = std::move(cutChar_) + std::string(bytes);
    bytes = joined;
  }
  size_t whole = Utf8CompleteLength(bytes);
  cutChar_.assign(bytes.substr(whole));
  bytes = bytes.substr(0, whole);
  // libvterm takes bytes [fed, at) in its next call; the shadow has followed
  // everything before `at`. A call ends only where it would end without the
  // runs put directly (the windows, the sequences libvterm cannot take), or
  // where the text goes on in plain ASCII, which libvterm decodes alike in a
  // new call: never right before a byte above 7Fh.
  size_t fed = 0, at = 0, windowEnd = 0;
  // (While behind, every byte before `at` has been fed or was the screen's own.)
  auto handOn = [&] {
    Feed(bytes.substr(fed, at - fed));
    fed = at;
    shadow_.NewWrite();
  };
  shadow_.NewWrite();
  while (at < bytes.size()) {
    if (at == windowEnd) {
      // Windows fall where they would for bytes libvterm takes whole.
      windowEnd = bytes.size() - at > kWriteChunk ? at + Utf8CompleteLength(bytes.substr(at, kWriteChunk))
                                                  : bytes.size();
    }
    if (droppingCsi_) {
      at = fed = DropCsi(bytes, at, windowEnd);
      shadow_.NewWrite();
      continue;
    }
    if (wrapPending_ && at == fed) {
      // A mark that begins libvterm's next call (a write of its own, or
      // after an escape).
      const size_t joined = JoinMarkAtWrap(bytes, at);
      if (joined > 0) {
        at = fed = at + joined;
        continue;
      }
    }
    // A run longer than a row and two is all PutPlainRun needs to see.
    // Behind, a run of any length is put (libvterm is caught up for none).
    const size_t minRun = !putPlainText_ ? SIZE_MAX : behind_ ? 1 : kMinPlainRun;
    const ParserShadow::Stop stop = shadow_.Next(bytes, at, windowEnd, minRun, size_t(cols_) + 2, behind_);
    at = stop.at;
    switch (stop.kind) {
      case ParserShadow::Stop::End:
        handOn();
        break;
      case ParserShadow::Stop::CatchUp:
        CatchUp();
        break;
      case ParserShadow::Stop::LineEnd:
        if (at == fed && OwnLineEnd(bytes[at])) {
          shadow_.FollowLineEnd();
          at = fed = at + 1;
          shadow_.NewWrite();
        } else {
          CatchUp();  // libvterm takes it, with what follows
        }
        break;
      case ParserShadow::Stop::PlainRun: {
        // libvterm's cursor must be where the run starts, or be the screen's.
        if (!behind_) handOn();
        const PlainRunResult r = PutPlainRun(std::string_view(bytes.data() + at, stop.length));
        at += r.consumed;
        if (r.handedOn) {
          fed = at;
          shadow_.NewWrite();
        }
        break;
      }
      case ParserShadow::Stop::BrokenUtf8: {
        // What a terminal shows for it, where it stands, in the same call as
        // what came before (which may itself end owing); libvterm is never
        // left owing the rest of a character.
        const std::string_view replacement = "\xef\xbf\xbd";
        std::string call(bytes.substr(fed, at - fed));
        call += replacement;
        shadow_.Follow(replacement);
        Feed(call);
        at = fed = at + stop.length;
        shadow_.NewWrite();
        break;
      }
      case ParserShadow::Stop::StringControl: {
        // The ESC ends the string and begins an escape, as a terminal takes
        // it: libvterm gets the string's end right after the ESC, before the
        // control moves where it thinks the string resumes, and the control
        // then acts inside the new escape.
        const bool drop = shadow_.DcsToDrop(), request = shadow_.StatusRequest();
        const std::string_view end = drop ? "\x18\x1b" : "\\\x1b";
        std::string call(bytes.substr(fed, at - fed));
        call += end;
        shadow_.Follow(end);
        Feed(call);
        if (drop && request) RefuseStatusRequest();
        fed = at;
        shadow_.NewWrite();
        break;
      }
      case ParserShadow::Stop::BadRequest: {
        // CAN drops the DCS where its end stands.
        const bool request = shadow_.StatusRequest();
        std::string call(bytes.substr(fed, at - fed));
        call += '\x18';
        shadow_.Follow("\x18");
        Feed(call);
        if (request) RefuseStatusRequest();
        at = fed = at + 1;
        shadow_.NewWrite();
        break;
      }
      case ParserShadow::Stop::OverlongCsi:
        handOn();
        droppingCsi_ = true;
        break;
      case ParserShadow::Stop::Charset: {
        handOn();
        // ASCII designated over UTF-8 shows the same glyphs, but would have
        // libvterm take ASCII text apart from the marks that join it: the
        // set stays UTF-8 (CAN ends the escape).
        const int set = shadow_.SetToDesignate();
        const std::string_view final = bytes[at] == 'B' && set >= 0 && shadow_.Utf8Set(set) ? "\x18" : bytes.substr(at, 1);
        shadow_.Follow(final);
        resetSeen_ = false;
        Feed(final);
        if (resetSeen_) SaveResetCursor();  // RIS
        GlyphStops();
        lineDrawing_ = shadow_.LineDrawingInGl();
        at = fed = at + 1;
        shadow_.NewWrite();
        break;
      }
      case ParserShadow::Stop::Utf8Glyph: {
        // In a designated set the stop is only for a mark that may begin
        // libvterm's call: a character right after another goes in the same
        // call, and the first goes on in the call of what follows.
        const bool forMarks = autowrap_ && !shadow_.LineDrawingInGl();
        if (forMarks && fed < at && static_cast<unsigned char>(bytes[at - 1]) >= 0x80) {
          shadow_.Follow(bytes.substr(at, stop.length));
          at += stop.length;
          break;
        }
        handOn();
        if (const size_t joined = wrapPending_ ? JoinMarkAtWrap(bytes, at) : 0; joined > 0) {
          at = fed = at + joined;
          break;
        }
        shadow_.Follow(bytes.substr(at, stop.length));
        if (forMarks) {
          at += stop.length;
          break;
        }
        lineDrawing_ = false;
        wideAtEdge_ = false;
        if (!autowrap_ && Cursor().col == cols_ - 1 && GlyphWidth(bytes.substr(at, stop.length)) == 2) {
          // Without autowrap a wide glyph has no room in the last column and
          // is not written (libvterm took it to the next row).
          shadow_.NewWrite();
          at = fed = at + stop.length;
          break;
        }
        Feed(bytes.substr(at, stop.length));
        lineDrawing_ = shadow_.LineDrawingInGl();
        if (wideAtEdge_) {
          // Without autowrap a wide glyph in the last two columns leaves the
          // cursor in the last, as terminals leave it (libvterm kept it on the
          // glyph's first column, so the next glyph went over all of it).
          shadow_.NewWrite();
          shadow_.Follow("\x1b[C");
          Feed("\x1b[C");
        }
        at = fed = at + stop.length;
        shadow_.NewWrite();
        break;
      }
      case ParserShadow::Stop::Pen:
      case ParserShadow::Stop::Mode: {
        if (stop.kind == ParserShadow::Stop::Pen && OwnPen(bytes, fed, at)) {
          shadow_.FollowPenEnd();
          at = fed = at + 1;
          shadow_.NewWrite();
          break;
        }
        if (stop.kind == ParserShadow::Stop::Pen) {
          const std::string_view params = shadow_.CsiParameters();
          const size_t cut = ColourCutShort(params);
          if (cut != std::string::npos) {
            // libvterm takes a colour whose parameters end too soon from
            // those of the sequence before it: the colour goes, as a
            // terminal drops it, and the parameters before it stay. (CAN
            // drops what libvterm has of it.)
            const std::string kept(params.substr(0, cut > 0 ? cut - 1 : 0));  // before the shadow moves on
            std::string call(bytes.substr(fed, at - fed));
            call += '\x18';
            shadow_.Follow(bytes.substr(at, 1));
            std::string own = cut > 0 ? "\x1b[" + kept + "m" : "";
            shadow_.Follow("\x18");
            shadow_.Follow(own);
            Feed(call + own);
            at = fed = at + 1;
            shadow_.NewWrite();
            if (cut > 0) PenExtras(kept);
            break;
          }
        }
        // The final byte ends the call that holds the rest of the sequence
        // (the shadow keeps its parameters); then what libvterm does not keep.
        const char final = bytes[at];
        shadow_.Follow(bytes.substr(at, 1));
        ++at;
        handOn();
        if (stop.kind == ParserShadow::Stop::Pen) {
          PenExtras(shadow_.CsiParameters());
        } else {
          const bool restored = ModeExtras(shadow_.CsiParameters(), final == 'h');
          if (restored && origin_ && !vtOriginOff_) {
            // libvterm held the cursor it restored to the region: it is
            // restored again from the same store, out of origin mode.
            const bool wrap = wrapPending_;
            shadow_.NewWrite();
            shadow_.Follow("\x1b[?6l\x1b" "8");
            Feed("\x1b[?6l\x1b" "8");
            wrapPending_ = wrap;
            vtOriginOff_ = true;
          }
          KeepOriginOutside();
        }
        break;
      }
      case ParserShadow::Stop::Move: {
        handOn();
        const char final = bytes[at];
        const bool csi = shadow_.InCsi();
        shadow_.Follow(bytes.substr(at, 1));
        // A row given from the region's top, while libvterm is kept out of
        // origin mode: it is put back in it for the move.
        const bool byRow = csi && vtOriginOff_ && (final == 'H' || final == 'f' || final == 'd');
        const std::optional<std::pair<int, int>> region =
            csi && final == 'r' ? RegionOf(shadow_.CsiParameters()) : std::nullopt;
        if (csi && final == 'r' && !region) {
          // Terminals ignore a region of less than two rows, and the cursor
          // stays; libvterm took it for the whole screen and sent the cursor
          // home. CAN drops it.
          Feed("\x18");
          at = fed = at + 1;
          shadow_.NewWrite();
          break;
        }
        if (csi && !wrapPending_ && !byRow && final != 'A' && final != 'B' && final != 'E' && final != 'F' &&
            final != 'r' && final != 's' && final != 'u') {
          // A move libvterm makes as terminals do, with no wait to wrap to
          // end: it goes on in libvterm's next call.
          ++at;
          break;
        }
        // Terminals take CSI s and u for DECSC and DECRC (CSI s sets the left
        // and right margins only in that mode); libvterm took CSI s for the
        // margins always, and CSI u for nothing.
        const bool save = csi ? final == 's' && !leftRightMargins_ : final == '7';
        const bool restore = csi ? final == 'u' : final == '8';
        std::string call;
        if (restore) {
          // Origin mode and the character sets come back with the cursor
          // (libvterm keeps neither); nothing saved since the start or a
          // reset: the home position and the plain pen, out of origin mode,
          // in the power-on sets.
          const bool origin = saved_ && savedOrigin_;
          if (origin != origin_) call = origin ? "\x1b[?6h" : "\x1b[?6l";
          call += saved_ ? "\x1b" "8" : "\x1b[H\x1b[m";
          call += shadow_.BytesToSets(saved_ ? savedSets_ : ParserShadow::Sets{});
          origin_ = origin;
        } else if (save) {
          call = "\x1b" "7";
        } else if (csi && (final == 'A' || final == 'B' || final == 'E' || final == 'F')) {
          call = BoundedMove(final, shadow_.CsiParameters());
        } else if (byRow) {
          call = RowMoveInOrigin(final, shadow_.CsiParameters());
          vtOriginOff_ = false;
        }
        const CursorLook look{cursorVisible_, cursorShape_, cursorBlink_, cursorAsked_};
        if (call.empty() || (!csi && call.size() == 2)) {
          Feed(bytes.substr(at, 1));
        } else {
          // CAN drops what libvterm would make of it (ESC has nothing to
          // drop); what terminals do goes instead.
          if (csi) call.insert(0, "\x18");
          shadow_.Follow(call);
          Feed(call);
        }
        if (save) {
          saved_ = true;
          savedFaint_ = pen_.faint;
          savedConceal_ = pen_.conceal;
          savedOrigin_ = origin_;
          savedSets_ = shadow_.CurrentSets();
          VTermPos pos;
          vterm_state_get_cursorpos(state_, &pos);
          savedCol_ = pos.col;
          savedRow_ = pos.row;
          savedPen_ = pen_;
        }
        lineDrawing_ = shadow_.LineDrawingInGl();
        if (restore) {
          GlyphStops();  // the sets came back too
          // The pen's parts libvterm does not keep come back too; the
          // cursor's look is not saved by terminals (libvterm brought it back).
          pen_.faint = saved_ && savedFaint_;
          pen_.conceal = saved_ && savedConceal_;
          cursorVisible_ = look.visible;
          cursorShape_ = look.shape;
          cursorBlink_ = look.blink;
          cursorAsked_ = look.asked;
        }
        if (region) std::tie(regionTop_, regionBottom_) = *region;
        if (csi && (final == 'r' || (final == 's' && !save)) && vtOriginOff_) {
          // A new region sends the cursor home, which in origin mode is the
          // region's top (libvterm, out of it, sent it to the screen's).
          shadow_.NewWrite();
          shadow_.Follow("\x1b[?6h");
          Feed("\x1b[?6h");
          vtOriginOff_ = false;
        }
        if (restore) KeepOriginOutside();
        // A move (if only to where the cursor is, which libvterm reports no
        // move for) ends a wait to wrap, as it ends libvterm's; a restore
        // ends it where the cursor moved.
        if (!save && !restore) wrapPending_ = false;
        at = fed = at + 1;
        shadow_.NewWrite();
        break;
      }
      case ParserShadow::Stop::Tab: {
        handOn();
        const bool csi = shadow_.InCsi();
        shadow_.Follow(bytes.substr(at, 1));
        // A wide glyph in the last two columns waiting to wrap: terminals
        // hold the cursor beyond it, where a tab forward goes nowhere and the
        // wrap still waits; libvterm, its cursor on the glyph's first column,
        // would move it to the last and end the wait. The tab is dropped (CAN
        // ends a CHT).
        if (wrapPending_ && Cursor().col == cols_ - 2) {
          if (csi) Feed("\x18");
        } else {
          Feed(bytes.substr(at, 1));
        }
        at = fed = at + 1;
        shadow_.NewWrite();
        break;
      }
      case ParserShadow::Stop::Repeat: {
        handOn();
        // Nothing to repeat, or a glyph of no width (libvterm would step by
        // nothing for ever): CAN drops the REP instead.
        const std::string_view final = lastGlyphWidth_ > 0 ? bytes.substr(at, 1) : std::string_view("\x18");
        shadow_.Follow(bytes.substr(at, 1));
        Feed(final);
        at = fed = at + 1;
        shadow_.NewWrite();
        break;
      }
    }
  }
  handOn();  // a run that ended the bytes
  CatchUp();  // between writes libvterm has been told everything
  ReportDamage();
}

void VtermScreen::SaveResetCursor() {
  // libvterm restores from a store it never filled (the pen black on black)
  // when the alternate screen is left unentered: it holds the reset's home
  // and plain pen instead, as a terminal's does.
  shadow_.NewWrite();
  shadow_.Follow("\x1b" "7");
  Feed("\x1b" "7");
  shadow_.NewWrite();
}

void VtermScreen::GlyphStops() {
  // Without autowrap, a wide glyph at the right margin needs a look of its
  // own; a designated set's text ends libvterm's call before UTF-8, and a
  // mark that begins the next would be taken for a glyph of its own.
  shadow_.StopAtEveryGlyph(!autowrap_ || shadow_.TableSetInGl());
}

size_t VtermScreen::JoinMarkAtWrap(std::string_view bytes, size_t at) {
  // libvterm joins a mark that begins a call to the glyph before only if
  // the cursor has moved on from it: while a wrap waits it takes the mark
  // for a glyph of the next row, wraps (or scrolls) and drops it. Terminals
  // join it to the glyph in the last column, and the wrap still waits.
  if (behind_ || escWaits_ || !shadow_.BetweenGlyphs()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0xC2 || lead > 0xF4) return 0;
  const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (bytes.size() - at < n) return 0;
  char32_t mark = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(bytes[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    mark = mark << 6 | (b & 0x3F);
  }
  const std::string_view glyph = bytes.substr(at, n);
  if (GlyphWidth(glyph) != 0) return 0;
  DisplayCell& cell = active_->Row(wrapRow_)[wrapCol_];
  std::u32string parts = ClusterParts(cell.ch);
  // (A mark where the glyph was erased has none to join, and goes.)
  if (!cell.erased && parts.size() < VTERM_MAX_CHARS_PER_CELL) {
    parts += mark;
    cell.ch = ClusterOf(parts);
    Damage(wrapRow_, wrapCol_, std::min(wrapCol_ + std::max<int>(cell.width, 1), cols_));
  }
  shadow_.Follow(glyph);
  shadow_.NewWrite();
  return n;
}

void VtermScreen::RefuseStatusRequest() {
  // What a terminal answers a request it does not know (or, cut into pieces,
  // one the screen cannot hand libvterm whole).
  if (answer_) toChild_ += "\x1bP0$r\x1b\\";
}

void VtermScreen::Feed(std::string_view bytes) {
  CatchUp();
  // libvterm 0.1.4 reads on past a call's bytes when a string that held a
  // NUL or DEL has its ESC \ cut between two calls. An ESC at the end of a
  // call changes nothing until its next byte, so it waits and begins the
  // next call: libvterm takes the same bytes, in calls that never cut ESC \.
  std::string joined;
  if (escWaits_) {
    joined = "\x1b" + std::string(bytes);
    bytes = joined;
    escWaits_ = false;
  }
  if (!bytes.empty() && bytes.back() == '\x1b') {
    escWaits_ = true;
    bytes.remove_suffix(1);
  }
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

VtermScreen::PlainRunResult VtermScreen::PutPlainRun(std::string_view run) {
  const Where pos = CursorAt();
  const VTermLineInfo* line = vterm_state_get_lineinfo(state_, pos.row);
  // libvterm keeps the last two columns (where it wraps, or has a wrap
  // pending after a wide glyph); and the run's last byte (the glyph it
  // remembers, to combine a mark with or to repeat) unless the screen may
  // fall behind, which puts that glyph again when it catches up.
  const bool own = MayFallBehind();
  const int room = cols_ - 2 - pos.col;
  size_t put = 0;
  if (leftRightMargins_) {
    // Side margins wrap text short of the last columns: libvterm's to put.
    shadow_.FollowPlain();
    return {run.size(), false};
  }
  if (!line->doublewidth && !line->doubleheight && room > 0) {
    put = std::min(own ? run.size() : run.size() - 1, size_t(room));
  }
  if (put == 0 || (put < kMinPlainRun && !behind_)) {
    // At the end of a row: libvterm takes the run on to the next one, where
    // the rest may be put; a run that ends on this row stays in libvterm's
    // call with what follows it.
    CatchUp();
    const size_t n = size_t(cols_ - pos.col + 1);
    shadow_.FollowPlain();
    if (n >= run.size()) return {run.size(), false};
    Feed(run.substr(0, n));
    return {n, true};
  }
  DisplayCell* const cells = active_->Row(pos.row);
  const auto [first, last] = BreakWideGlyphs(cells, pos.col, pos.col + int(put));
  if (first < pos.col) Damage(pos.row, first, pos.col);
  if (last > pos.col + int(put)) Damage(pos.row, pos.col + int(put), last);
  PutAsciiCells(cells + pos.col, run.data(), put, DisplayCell{U' ', 1, pen_});
  Damage(pos.row, pos.col, pos.col + int(put));
  if (own) {
    // libvterm is told nothing now: its parser starts its next call afresh.
    FallBehind();
    curCol_ = pos.col + int(put);
    glyphOwed_ = true;
    glyphRow_ = pos.row;
    glyphCol_ = curCol_ - 1;
    glyphByte_ = run[put - 1];
    // As libvterm leaves them after a narrow glyph short of the last columns.
    lastGlyphWidth_ = 1;
    wrapPending_ = wideAtEdge_ = false;
    wrapRow_ = glyphRow_;
    wrapCol_ = glyphCol_;
    shadow_.NewWrite();
    return {put, true};
  }
  shadow_.FollowPlain();
  // libvterm's cursor goes where its own glyphs would have left it (HPA).
  char move[16];
  char* p = std::end(move);
  *--p = '`';
  for (int col = pos.col + int(put) + 1; col > 0; col /= 10) *--p = char('0' + col % 10);
  *--p = '[';
  *--p = '\x1b';
  const std::string_view hpa(p, size_t(std::end(move) - p));
  shadow_.NewWrite();
  shadow_.FollowOwnMove();
  Feed(hpa);
  return {put, true};
}

VtermScreen::Where VtermScreen::CursorAt() const {
  if (behind_) return {curRow_, curCol_};
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return {pos.row, pos.col};
}

void VtermScreen::FallBehind() {
  if (behind_) return;
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  curRow_ = pos.row;
  curCol_ = pos.col;
  glyphOwed_ = false;
  vtPenWanted_ = vtPen_;
  behind_ = true;
}

namespace {

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(col + 1);
  out += 'H';
}

}  // namespace

void VtermScreen::CatchUp() {
  if (!behind_) return;
  behind_ = false;
  std::string call;
  DisplayCell kept[3];
  const int keptFrom = std::max(glyphCol_ - 1, 0), keptTo = std::min(glyphCol_ + 2, cols_);
  const bool replay = glyphOwed_;
  if (replay) {
    // The glyph goes where it stood, in the cells as they are now (what
    // came since may have written or scrolled over it): only libvterm's
    // memory of it is wanted.
    std::copy(active_->Row(glyphRow_) + keptFrom, active_->Row(glyphRow_) + keptTo, kept);
    AppendCup(call, glyphRow_, glyphCol_);
    call += glyphByte_;
  }
  if (vtPenWanted_ != vtPen_) call += PenCatchUp();
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  // (Not to a cursor where it is: that would end a wait to wrap.)
  if (replay || pos.row != curRow_ || pos.col != curCol_) AppendCup(call, curRow_, curCol_);
  if (!call.empty()) vterm_input_write(vt_, call.data(), call.size());
  if (replay) std::copy(kept, kept + (keptTo - keptFrom), active_->Row(glyphRow_) + keptFrom);
  glyphOwed_ = false;
}

void VtermScreen::KeepOriginOutside() {
  if (!origin_) {
    vtOriginOff_ = false;  // (libvterm's went off with it)
    return;
  }
  const Where pos = CursorAt();
  const bool outside = pos.row < regionTop_ || pos.row >= RegionEnd();
  if (outside == vtOriginOff_) return;
  // Out of origin mode, or back into it, with the cursor where it stands:
  // not a move to the screen (a wait to wrap stays as it was).
  std::string call = outside ? "\x1b[?6l" : "\x1b[?6h";
  AppendCup(call, outside ? pos.row : pos.row - regionTop_, pos.col);
  const bool wrap = wrapPending_;
  shadow_.NewWrite();
  shadow_.Follow(call);
  Feed(call);
  shadow_.NewWrite();
  wrapPending_ = wrap;
  vtOriginOff_ = outside;
}

std::string VtermScreen::PenCatchUp() const {
  const VtermPen& has = vtPen_;
  const VtermPen& want = vtPenWanted_;
  std::string out = "\x1b[";
  auto add = [&](const std::string& p) {
    if (out.size() > 2) out += ';';
    out += p;
  };
  auto flag = [&](bool has, bool want, const char* on, const char* off) {
    if (has != want) add(want ? on : off);
  };
  flag(has.bold, want.bold, "1", "22");
  if (has.underline != want.underline) {
    add(want.underline == 0 ? "24" : want.underline == 2 ? "21" : "4:" + std::to_string(want.underline));
  }
  flag(has.italic, want.italic, "3", "23");
  flag(has.blink, want.blink, "5", "25");
  flag(has.reverse, want.reverse, "7", "27");
  flag(has.strike, want.strike, "9", "29");
  if (has.font != want.font) add(std::to_string(10 + want.font));
  auto colour = [&](const Colour& has, const Colour& want, int base) {
    if (has == want) return;
    if (want.kind == Colour::Default) {
      add(std::to_string(base + 9));
    } else if (want.kind == Colour::Indexed) {
      add(std::to_string(base + 8) + ";5;" + std::to_string(want.index));
    } else {
      add(std::to_string(base + 8) + ";2;" + std::to_string(want.r) + ";" + std::to_string(want.g) + ";" +
          std::to_string(want.b));
    }
  };
  colour(has.fore, want.fore, 30);
  colour(has.back, want.back, 40);
  out += 'm';
  return out;
}

namespace {

// The SGR parameters below 64 that libvterm takes as the screen does.
constexpr uint64_t KnownSgr() {
  uint64_t bits = 0;
  for (int a : {0, 1, 2, 3, 4, 5, 7, 8, 9, 21, 22, 23, 24, 25, 27, 28, 29, 39, 49}) bits |= uint64_t(1) << a;
  for (int a = 30; a <= 37; ++a) bits |= uint64_t(1) << a | uint64_t(1) << (a + 10);  // colours, both planes
  return bits;
}

// A CSI's parameters as libvterm hands them to a move or a scroll region:
// one list, `;` and `:` alike between (a sub-parameter takes the place of
// the next parameter); -1 where one is missing.
std::vector<int> CsiArgs(std::string_view params) {
  std::vector<int> out;
  int v = -1;
  for (size_t i = 0; i <= params.size(); ++i) {
    const char c = i < params.size() ? params[i] : ';';
    if (c >= '0' && c <= '9') {
      v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), 99999);
    } else {
      out.push_back(v);
      v = -1;
    }
  }
  return out;
}

}  // namespace

size_t VtermScreen::ColourCutShort(std::string_view params) {
  // (libvterm reads a colour's parameters across `;` and `:` alike.)
  if (params.size() >= 64) return std::string::npos;  // (more than the shadow keeps)
  const std::vector<int> args = CsiArgs(params);
  const int n = int(args.size());
  for (int i = 0; i < n; ++i) {
    if (args[size_t(i)] != 38 && args[size_t(i)] != 48) continue;
    const int form = i + 1 < n ? args[size_t(i) + 1] : -1;
    const int takes = form == 5 ? 2 : form == 2 ? 4 : 1;
    if (i + takes >= n) {
      // Where the colour's parameter begins: after the separator before it.
      size_t at = 0;
      for (int k = 0; k < i; ++k) at = params.find_first_of(";:", at) + 1;
      return at;
    }
    i += takes;
  }
  return std::string::npos;
}

bool VtermScreen::ParseSgr(std::string_view params, SgrArgs& out) {
  constexpr uint64_t kKnown = KnownSgr();
  bool simple = true;  // every one known below 64 (none a colour of 256 or more)
  out.count = 0;
  const char* p = params.data();
  const char* const end = p + params.size();
  for (;;) {
    const char* const from = p;
    int v = 0;  // a missing one is 0, as libvterm takes it
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      if (p - from == 5) return false;
      v = v * 10 + (*p - '0');
    }
    if (out.count == int(std::size(out.args))) return false;
    out.args[out.count++] = v;
    simple = simple && v < 64 && (kKnown >> v & 1);
    if (p == end) break;
    if (*p++ != ';') return false;  // sub-parameters: libvterm's
  }
  if (simple) return true;  // (the usual pen change: a colour of the eight, bold, a reset)
  // All of them known, and every colour whole (5 and an index, or 2 and
  // three levels).
  const int* args = out.args;
  for (int i = 0; i < out.count; ++i) {
    const int a = args[i];
    if (a == 38 || a == 48) {
      if (i + 2 < out.count && args[i + 1] == 5 && args[i + 2] <= 255) {
        i += 2;
      } else if (i + 4 < out.count && args[i + 1] == 2 && args[i + 2] <= 255 && args[i + 3] <= 255 &&
                 args[i + 4] <= 255) {
        i += 4;
      } else {
        return false;
      }
    } else if (!(a < 64 && (kKnown >> a & 1)) && !(a >= 90 && a <= 97) && !(a >= 100 && a <= 107)) {
      return false;
    }
  }
  return true;
}

void VtermScreen::ApplySgr(const SgrArgs& sgr, Style& p, VtermPen& t) {
  const int* args = sgr.args;
  const int count = sgr.count;
  for (int i = 0; i < count; ++i) {
    const int a = args[i];
    if (a == 38 || a == 48) {
      const Colour c = args[i + 1] == 5 ? Colour::Palette(args[i + 2])
                                        : Colour{Colour::Rgb, 0, uint8_t(args[i + 2]), uint8_t(args[i + 3]),
                                                 uint8_t(args[i + 4])};
      i += args[i + 1] == 5 ? 2 : 4;
      (a == 38 ? p.fore : p.back) = c;
      (a == 38 ? t.fore : t.back) = c;
      continue;
    }
    switch (a) {
      case 0: p = Style{}; t = VtermPen{}; break;
      case 1: p.bold = t.bold = true; break;
      case 2: p.faint = true; break;
      case 3: p.italic = t.italic = true; break;
      case 4: p.underline = true; t.underline = 1; break;
      case 5: p.blink = t.blink = true; break;
      case 7: p.reverse = t.reverse = true; break;
      case 8: p.conceal = true; break;
      case 9: p.strike = t.strike = true; break;
      case 21: p.underline = true; t.underline = 2; break;
      case 22: p.bold = t.bold = p.faint = false; break;
      case 23: p.italic = t.italic = false; break;
      case 24: p.underline = false; t.underline = 0; break;
      case 25: p.blink = t.blink = false; break;
      case 27: p.reverse = t.reverse = false; break;
      case 28: p.conceal = false; break;
      case 29: p.strike = t.strike = false; break;
      case 39: p.fore = t.fore = Colour{}; break;
      case 49: p.back = t.back = Colour{}; break;
      default:
        if (a >= 30 && a <= 37) p.fore = t.fore = Colour::Palette(a - 30);
        if (a >= 40 && a <= 47) p.back = t.back = Colour::Palette(a - 40);
        if (a >= 90 && a <= 97) p.fore = t.fore = Colour::Palette(a - 90 + 8);
        if (a >= 100 && a <= 107) p.back = t.back = Colour::Palette(a - 100 + 8);
    }
  }
}

bool VtermScreen::OwnPen(std::string_view bytes, size_t fed, size_t at) {
  if (!MayFallBehind()) return false;
  // The whole SGR in these bytes, none of it handed on, nothing inside it
  // but its parameters (a control there acts), begun in the ground state
  // (libvterm takes what comes before it alike without it).
  const size_t esc = shadow_.EscapeAt();
  if (esc == std::string_view::npos || esc < fed || esc + 2 > at || bytes[esc + 1] != '[' || escWaits_) return false;
  // (An escape or string just before it is libvterm's with it, in one call;
  // so is text above 7Fh, which libvterm decodes otherwise at a call's end.)
  const std::string_view before(bytes.data() + fed, esc - fed);
  if (std::any_of(before.begin(), before.end(), [](char c) { return c == '\x1b' || (c & 0x80) != 0; })) return false;
  SgrArgs sgr;
  if (!ParseSgr(std::string_view(bytes.data() + esc + 2, at - esc - 2), sgr)) return false;
  if (esc > fed) {
    Feed(bytes.substr(fed, esc - fed));
    shadow_.NewWrite();
  }
  FallBehind();
  ApplySgr(sgr, pen_, vtPenWanted_);
  return true;
}

bool VtermScreen::OwnLineEnd(char c) {
  // A wait to wrap (which a line feed at the bottom keeps in libvterm), a
  // line feed that returns too (LNM), or line sizes libvterm would scroll
  // with its rows: libvterm's.
  if (!behind_ || wrapPending_ || wideAtEdge_ || shadow_.NewlineMode() || shadow_.LineSizesSet()) return false;
  if (c == '\r') {
    curCol_ = 0;
    return true;
  }
  const int bottom = regionBottom_ > -1 ? regionBottom_ : rows_;
  if (curRow_ == bottom - 1) {
    active_->ScrollRows(regionTop_, bottom, 1, Blank());
    DamageRows(regionTop_, bottom);
  } else if (curRow_ < rows_ - 1) {
    ++curRow_;
  }
  return true;
}

void VtermScreen::PenExtras(std::string_view params) {
  // SGR parameters as libvterm reads them: `;` between, `:` before a
  // sub-parameter; a colour of 38 or 48 and `;` takes the next two or four
  // (parameters skipped as they come: an SGR ends every few words of
  // coloured output, so nothing is gathered first).
  int v = -1;
  bool sub = false;
  int skip = 0;             // parameters of a colour still to pass over
  bool colourForm = false;  // this parameter may be a colour's form (5 or 2)
  for (size_t i = 0; i <= params.size(); ++i) {
    const char c = i < params.size() ? params[i] : ';';
    if (c >= '0' && c <= '9') {
      if (!sub) v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), 99999);
      continue;
    }
    if (c == ':') {
      sub = true;  // what follows belongs to the parameter before it
      continue;
    }
    const int a = v < 0 ? 0 : v;
    const bool form = colourForm && (v == 5 || v == 2);
    colourForm = false;
    if (form) {
      skip = v == 5 ? 1 : 3;
    } else if (skip > 0) {
      --skip;
    } else if ((a == 38 || a == 48) && !sub) {
      colourForm = true;
    } else {
      if (a == 0) pen_.faint = pen_.conceal = false;
      if (a == 2) pen_.faint = true;
      if (a == 22) pen_.faint = false;
      if (a == 8) pen_.conceal = true;
      if (a == 28) pen_.conceal = false;
    }
    v = -1;
    sub = false;
  }
}

bool VtermScreen::ModeExtras(std::string_view params, bool set) {
  int v = -1;
  bool restored = false;
  for (size_t i = 0; i <= params.size(); ++i) {
    const char c = i < params.size() ? params[i] : ';';
    if (c >= '0' && c <= '9') {
      v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), 99999);
      continue;
    }
    if (v == 7) {
      autowrap_ = set;  // DECAWM
      GlyphStops();
    }
    if (v == 6) origin_ = set, vtOriginOff_ = false;  // DECOM (libvterm sets it too, and homes)
    if (v == 69) leftRightMargins_ = set;  // DECLRMM
    if ((v == 1048 || v == 1049) && !set) restored = true;
    v = -1;
  }
  return restored;
}

std::optional<std::pair<int, int>> VtermScreen::RegionOf(std::string_view params) const {
  // Rows from 1 (a missing row is the first or the last, a 0 is 1), held to
  // the screen: the bottom must be below the top. Kept as libvterm keeps
  // them, the bottom -1 when not given or the screen's own.
  const std::vector<int> p = CsiArgs(params);
  const int top = std::min(std::max(p[0], 1), rows_) - 1;
  const bool toLast = p.size() < 2 || p[1] < 0;
  const int end = toLast ? rows_ : std::min(std::max(p[1], 1), rows_);
  if (top + 1 >= end) return std::nullopt;
  return std::pair{top, toLast || (top == 0 && p[1] == rows_) ? -1 : end};
}

std::string VtermScreen::BoundedMove(char final, std::string_view params) const {
  // A cursor inside the scroll region (or beyond it on the side it moves
  // from) stops at its margin, as terminals move it; libvterm holds it to
  // the region only in origin mode, where it does the same.
  if (origin_ && !vtOriginOff_) return {};
  const std::vector<int> p = CsiArgs(params);
  const int count = p[0] > 0 ? p[0] : 1;
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  const bool down = final == 'B' || final == 'E';
  const int bottom = regionBottom_ > -1 ? regionBottom_ : rows_;
  int row, free;
  if (down) {
    row = std::min(pos.row + count, pos.row >= bottom ? rows_ - 1 : bottom - 1);
    free = std::min(pos.row + count, rows_ - 1);
  } else {
    row = std::max(pos.row - count, pos.row < regionTop_ ? 0 : regionTop_);
    free = std::max(pos.row - count, 0);
  }
  if (row == free) return {};
  // VPA goes to the row and, like the move, ends a wait to wrap; CNL and CPL
  // go to the line's start as well.
  std::string out = final == 'E' || final == 'F' ? "\r" : "";
  return out + "\x1b[" + std::to_string(row + 1) + "d";
}

std::string VtermScreen::RowMoveInOrigin(char final, std::string_view params) const {
  // Origin mode sends libvterm's cursor home; then a CUP with the row given
  // and the column the move gives (VPA keeps the cursor's).
  const std::vector<int> p = CsiArgs(params);
  std::string out = "\x1b[?6h\x1b[";
  if (p[0] >= 0) out += std::to_string(p[0]);
  out += ';';
  if (final == 'd') {
    out += std::to_string(CursorAt().col + 1);
  } else if (p.size() > 1 && p[1] >= 0) {
    out += std::to_string(p[1]);
  }
  return out + 'H';
}

std::pair<int, int> VtermScreen::BreakWideGlyphs(DisplayCell* row, int col, int end) {
  const DisplayCell blank{U' ', 1, Style{}};
  int first = col, last = end;
  if (row[col].width == 0 && col > 0) row[first = col - 1] = blank;
  if (end < cols_ && row[end].width == 0) row[last++] = blank;
  return {first, last};
}

size_t VtermScreen::DropCsi(std::string_view bytes, size_t at, size_t end) {
  // Its parameters and final byte go nowhere, as a terminal ignores what it
  // has no room for; a control inside it still acts, and what cancels it
  // (ESC, CAN, SUB) is libvterm's again.
  while (at < end) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c == 0x1B || c == 0x18 || c == 0x1A) {
      droppingCsi_ = false;
      return at;
    }
    shadow_.NewWrite();
    shadow_.Follow(bytes.substr(at, 1));
    if (c < 0x20 || c == 0x7F) Feed(bytes.substr(at, 1));
    ++at;
    if (!shadow_.InCsi()) {
      // libvterm still holds the CSI's start: CAN drops it.
      droppingCsi_ = false;
      shadow_.Follow("\x18");
      Feed("\x18");
      return at;
    }
  }
  return at;
}

void VtermScreen::Resize(int cols, int rows) {
  if (cols == cols_ && rows == rows_) return;
  CatchUp();
  vterm_set_size(vt_, rows, cols);
  if (regionBottom_ > rows) regionBottom_ = rows;  // as libvterm keeps the region
  KeepOriginOutside();
  // What moved with the resize is not the program's writing.
  std::fill(damageFirst_.begin(), damageFirst_.end(), cols_);
  std::fill(damageEnd_.begin(), damageEnd_.end(), 0);
  damaged_ = allDamaged_ = false;
}

void VtermScreen::Fill(Grid& out) const {
  active_->CopyTo(out);
  // A glyph is wide while the cell to its right is its other half: libvterm's
  // own screen tells the width the same way, so an overwritten half shows alike.
  for (int row = 0; row < out.rows; ++row) {
    DisplayCell* cells = &out.cells[size_t(row) * size_t(out.cols)];
    for (int col = 0; col < out.cols; ++col) {
      if (cells[col].width == 0) continue;
      cells[col].width = col + 1 < out.cols && cells[col + 1].width == 0 ? 2 : 1;
    }
  }
  if (reverseScreen_ && showReverse_) {
    for (DisplayCell& c : out.cells) c.style.reverse = !c.style.reverse;
  }
}

std::optional<VtermScreen::SavedCursor> VtermScreen::Saved() const {
  if (!saved_) return std::nullopt;
  return SavedCursor{savedCol_, savedRow_, savedPen_, savedOrigin_, savedSets_};
}

CursorView VtermScreen::Cursor() const {
  const Where pos = CursorAt();
  const int style = cursorShape_ == VTERM_PROP_CURSORSHAPE_UNDERLINE ? kCursorUnderline : kCursorBlock;
  return CursorView{cursorVisible_, pos.col, pos.row, style};
}

std::string VtermScreen::RowText(int row) const {
  std::string s;
  const DisplayCell* cells = active_->Row(row);
  for (int col = 0; col < cols_; ++col) {
    if (cells[col].width == 0) continue;
    AppendGlyphUtf8(s, cells[col].ch ? cells[col].ch : U' ');
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void VtermScreen::SendKey(uint16_t key, uint8_t shiftByte) {
  ChildKey k = ChildKeyFor(key, shiftByte);
  auto mods = VTermModifier(k.mods);
  keying_ = true;
  if (k.kind == ChildKey::Char) vterm_keyboard_unichar(vt_, k.code, mods);
  if (k.kind == ChildKey::Special) vterm_keyboard_key(vt_, VTermKey(k.code), mods);
  keying_ = false;
}

bool VtermScreen::ApplicationCursorKeys() {
  // libvterm keeps the mode to itself; how it encodes Up tells it.
  std::string pending;
  pending.swap(toChild_);
  keying_ = true;
  vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
  keying_ = false;
  bool application = toChild_ == "\x1bOA";
  toChild_.swap(pending);
  return application;
}

std::string VtermScreen::TakeToChild() {
  std::string out;
  out.swap(toChild_);
  return out;
}

}  // namespace qv::platform
