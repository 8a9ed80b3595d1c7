#include "platform/host/vterm_screen.h"

#include <vterm.h>

#include "platform/host/child_keys.h"
#include "platform/terminal/cp437.h"

namespace qv::platform {

namespace {

// libvterm marks the right half of a wide glyph with this character.
constexpr uint32_t kWideContinuation = 0xFFFFFFFF;

Colour FromVterm(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return Colour{};
  if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::Palette(c.indexed.idx);
  return Colour{Colour::Rgb, 0, c.rgb.red, c.rgb.green, c.rgb.blue};
}

DisplayCell FromVterm(const VTermScreenCell& c) {
  DisplayCell d;
  if (c.chars[0] == kWideContinuation) {
    d.ch = 0;
    d.width = 0;
  } else {
    d.ch = c.chars[0] ? c.chars[0] : U' ';
    d.width = c.width == 2 ? 2 : 1;
  }
  d.style.fore = FromVterm(c.fg);
  d.style.back = FromVterm(c.bg);
  d.style.bold = c.attrs.bold;
  d.style.underline = c.attrs.underline != 0;
  d.style.italic = c.attrs.italic;
  d.style.blink = c.attrs.blink;
  d.style.reverse = c.attrs.reverse;
  return d;
}

}  // namespace

struct VtermCallbacks {
  static VtermScreen& Self(void* user) { return *static_cast<VtermScreen*>(user); }

  static int Damage(VTermRect r, void* user) {
    VtermScreen& s = Self(user);
    if (!s.quiet_ && s.onDamage_) s.onDamage_(r.start_col, r.start_row, r.end_col - r.start_col, r.end_row - r.start_row);
    return 1;
  }
  static int TermProp(VTermProp prop, VTermValue* val, void* user) {
    VtermScreen& s = Self(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s.cursorVisible_ = val->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) {
      s.cursorStyle_ = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? kCursorUnderline : kCursorBlock;
    }
    return 1;
  }
  static int Bell(void* user) {
    VtermScreen& s = Self(user);
    if (s.onBell_) s.onBell_();
    return 1;
  }
  static void Output(const char* bytes, size_t len, void* user) { Self(user).toChild_.append(bytes, len); }

  static constexpr VTermScreenCallbacks kScreen = {
      Damage, nullptr, nullptr, TermProp, Bell, nullptr, nullptr, nullptr,
  };
};

VtermScreen::VtermScreen(int cols, int rows) : vt_(vterm_new(rows, cols)), cols_(cols), rows_(rows) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtermCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &VtermCallbacks::kScreen, this);
  // Every written cell is reported at once: that is what clears the overlay above it.
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
  vterm_screen_enable_altscreen(screen_, 1);
  quiet_ = true;
  vterm_screen_reset(screen_, 1);
  quiet_ = false;
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void VtermScreen::Resize(int cols, int rows) {
  if (cols == cols_ && rows == rows_) return;
  quiet_ = true;
  vterm_set_size(vt_, rows, cols);
  quiet_ = false;
  cols_ = cols;
  rows_ = rows;
}

void VtermScreen::Fill(Grid& out) const {
  if (out.cols != cols_ || out.rows != rows_) out.Resize(cols_, rows_);
  VTermScreenCell cell;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      out.At(col, row) = FromVterm(cell);
    }
  }
}

CursorView VtermScreen::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return CursorView{cursorVisible_, pos.col, pos.row, cursorStyle_};
}

std::string VtermScreen::RowText(int row) const {
  std::string s;
  VTermScreenCell cell;
  for (int col = 0; col < cols_; ++col) {
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    if (cell.chars[0] == kWideContinuation) continue;
    AppendUtf8(s, cell.chars[0] ? cell.chars[0] : U' ');
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void VtermScreen::SendKey(uint16_t key, uint8_t shiftByte) {
  ChildKey k = ChildKeyFor(key, shiftByte);
  auto mods = VTermModifier(k.mods);
  if (k.kind == ChildKey::Char) vterm_keyboard_unichar(vt_, k.code, mods);
  if (k.kind == ChildKey::Special) vterm_keyboard_key(vt_, VTermKey(k.code), mods);
}

bool VtermScreen::ApplicationCursorKeys() {
  // libvterm keeps the mode to itself; how it encodes Up tells it.
  std::string pending;
  pending.swap(toChild_);
  vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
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
