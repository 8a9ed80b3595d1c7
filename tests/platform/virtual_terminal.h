// A terminal in memory (libvterm) that the renderer's bytes are played into, so
// tests check what a person would see rather than the exact escape sequences.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

#include "platform/cells/cp437.h"

namespace qv::platform::testing {

class VirtualTerminal {
 public:
  // With `altScreen` it has a main and an alternate screen, as the user's
  // terminal does; without, everything is drawn on one screen.
  VirtualTerminal(int cols, int rows, bool altScreen = false) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, altScreen);
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(int cols, int rows) { vterm_set_size(vt_, rows, cols); }

  VTermScreenCell CellAt(int col, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  // The glyph shown at a cell, as UTF-8 (a blank cell gives " ").
  std::string GlyphAt(int col, int row) const {
    VTermScreenCell cell = CellAt(col, row);
    std::string s;
    AppendUtf8(s, cell.chars[0] ? cell.chars[0] : U' ');
    return s;
  }
  std::string TextAt(int col, int row, int len) const {
    std::string s;
    for (int i = 0; i < len; ++i) s += GlyphAt(col + i, row);
    return s;
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// The printable text in a stream of terminal bytes: escape sequences and
// control characters removed.
inline std::string PrintedText(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = bytes[i];
    if (c == 0x1b && i + 1 < bytes.size()) {
      ++i;
      if (bytes[i] == '[') {
        while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7e)) ++i;
        ++i;
      } else if (bytes[i] == '(' || bytes[i] == ')') {
        ++i;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7f) continue;
    out.push_back(char(c));
  }
  return out;
}

// How many cursor addresses (CSI ... H) the bytes hold.
inline int CursorAddresses(std::string_view bytes) {
  int n = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != 0x1b || bytes[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
    if (j < bytes.size() && bytes[j] == 'H') ++n;
  }
  return n;
}

}  // namespace qv::platform::testing
