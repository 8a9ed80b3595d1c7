/*
 * Turns a terminal's terminfo entry, read through unibilium, into a struct of strings ready to
 * send, and expands the parameterised ones on request. Load copies what it needs out of the entry
 * with padding marks removed, then frees the entry; Ansi fills the same struct from fixed
 * sequences with no lookup. Moves, cursor styles and terminfo colours go through TermParam, where
 * an empty template gives an empty string, so a missing feature sends nothing. Colours without a
 * template fall back to ECMA-48 sequences.
 */
#include "platform/terminal/terminfo.h"

// unibilium.h has no C++ linkage guard of its own.
extern "C" {
#include <unibilium.h>
}

#include <cstring>
#include <string_view>
#include <vector>

namespace qv::platform {

namespace {

// The length of a padding mark at the start of `s` ("$<5>", "$<50>",
// "$<5*/>", "$<1.5*>"), 0 when there is none.
size_t PaddingLength(std::string_view s) {
  if (!s.starts_with("$<")) return 0;
  size_t i = 2, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  while (i < s.size() && (s[i] == '*' || s[i] == '/')) ++i;
  // Without a digit or the closing '>' it is ordinary text, so "$<>" is kept. For "$<1.5*>" i
  // stops at 6, on the '>', and the length is 7.
  return digits > 0 && i < s.size() && s[i] == '>' ? i + 1 : 0;
}

// The terminal's own sequences without the delays terminfo marks for slow
// hardware: a terminal emulator needs none, and sent as text they show.
std::string WithoutPadding(const char* s) {
  std::string out;
  // A string the entry lacks arrives as null and comes out empty.
  for (std::string_view rest = s ? s : ""; !rest.empty();) {
    if (size_t n = PaddingLength(rest)) {
      rest.remove_prefix(n);
    } else {
      out += rest.front();
      rest.remove_prefix(1);
    }
  }
  return out;
}

std::string Str(const unibi_term* ut, unibi_string which) { return WithoutPadding(unibi_get_str(ut, which)); }

std::string ExtStr(const unibi_term* ut, const char* name) {
  // Extended strings have no fixed index in unibilium, so they are searched for by name.
  for (size_t i = 0, n = unibi_count_ext_str(ut); i < n; ++i) {
    const char* key = unibi_get_ext_str_name(ut, i);
    if (key && std::strcmp(key, name) == 0) return WithoutPadding(unibi_get_ext_str(ut, i));
  }
  return "";
}

// Keeps the default when the entry lacks a string the system cannot do without.
void Take(std::string& field, std::string value) {
  if (!value.empty()) field = std::move(value);
}

// ECMA-48 colour selection, for terminals that have colours but no setaf/setab.
std::string SgrColour(int base, int index) {
  // With base 30, index 1 gives 31, index 9 gives 30 + 60 + 1 = 91, and index 200 gives
  // "38;5;200".
  if (index < 8) return "\x1b[" + std::to_string(base + index) + "m";
  if (index < 16) return "\x1b[" + std::to_string(base + 60 + index - 8) + "m";
  return "\x1b[" + std::to_string(base + 8) + ";5;" + std::to_string(index) + "m";
}

}  // namespace

std::string TermParam(const std::string& templ, int p1, int p2) {
  if (templ.empty()) return "";
  unibi_var_t params[9] = {};
  params[0] = unibi_var_from_num(p1);
  params[1] = unibi_var_from_num(p2);
  std::vector<char> buf(64);
  size_t n = unibi_run(templ.c_str(), params, buf.data(), buf.size());
  // unibi_run returns the full length even when the buffer was too short, so a result over 64
  // bytes is run again into one that fits.
  if (n > buf.size()) {
    buf.resize(n);
    // The first run may have changed the parameters: %i adds one to both in place. Reusing them
    // would count that twice.
    params[0] = unibi_var_from_num(p1);
    params[1] = unibi_var_from_num(p2);
    n = unibi_run(templ.c_str(), params, buf.data(), buf.size());
  }
  return std::string(buf.data(), n);
}

bool TermCaps::Load(const char* term, TermCaps& out) {
  // On either failure `out` is left untouched.
  if (!term || !*term) return false;
  unibi_term* ut = unibi_from_term(term);
  if (!ut) return false;
  TermCaps c;
  c.enterCa = Str(ut, unibi_enter_ca_mode);
  c.exitCa = Str(ut, unibi_exit_ca_mode);
  c.keypadOn = Str(ut, unibi_keypad_xmit);
  c.keypadOff = Str(ut, unibi_keypad_local);
  c.hideCursor = Str(ut, unibi_cursor_invisible);
  c.showCursor = Str(ut, unibi_cursor_normal);
  Take(c.resetAttrs, Str(ut, unibi_exit_attribute_mode));
  c.bold = Str(ut, unibi_enter_bold_mode);
  c.underline = Str(ut, unibi_enter_underline_mode);
  c.italic = Str(ut, unibi_enter_italics_mode);
  c.blink = Str(ut, unibi_enter_blink_mode);
  c.reverse = Str(ut, unibi_enter_reverse_mode);
  c.dim = Str(ut, unibi_enter_dim_mode);
  c.strike = ExtStr(ut, "smxx");
  c.invisible = Str(ut, unibi_enter_secure_mode);
  c.clearToEol = Str(ut, unibi_clr_eol);
  // Padding is already gone here, so an entry with "\x1b[K$<3>" matches too.
  if (c.clearToEol == "\x1b[K") c.clearLine = "\x1b[2K";
  c.eraseChars = Str(ut, unibi_erase_chars);
  Take(c.bell, Str(ut, unibi_bell));
  c.clearScreen = Str(ut, unibi_clear_screen);
  c.acsChars = Str(ut, unibi_acs_chars);
  c.enterAcs = Str(ut, unibi_enter_alt_charset_mode);
  c.exitAcs = Str(ut, unibi_exit_alt_charset_mode);
  c.enableAcs = Str(ut, unibi_ena_acs);
  // Not passed through Take: an entry without cup leaves this empty, replacing the built-in
  // default.
  c.cursorAddress = Str(ut, unibi_cursor_address);
  c.setFore = Str(ut, unibi_set_a_foreground);
  c.setBack = Str(ut, unibi_set_a_background);
  c.setCursorStyle = ExtStr(ut, "Ss");
  c.resetCursorStyle = ExtStr(ut, "Se");
  int colours = unibi_get_num(ut, unibi_max_colors);
  // A missing count is reported as negative and becomes 0, which makes Fore and Back return
  // nothing for indexes from 0 up.
  c.colours = colours > 0 ? colours : 0;
  c.autoMargin = unibi_get_bool(ut, unibi_auto_right_margin) != 0;
  unibi_destroy(ut);
  out = std::move(c);
  return true;
}

// setFore and setBack stay empty, so colours come from SgrColour; cursorAddress, resetAttrs and
// bell keep their defaults.
TermCaps TermCaps::Ansi() {
  TermCaps c;
  c.enterCa = "\x1b[?1049h";
  c.exitCa = "\x1b[?1049l";
  c.keypadOn = "\x1b[?1h\x1b=";
  c.keypadOff = "\x1b[?1l\x1b>";
  c.hideCursor = "\x1b[?25l";
  c.showCursor = "\x1b[?25h";
  c.bold = "\x1b[1m";
  c.underline = "\x1b[4m";
  c.italic = "\x1b[3m";
  c.blink = "\x1b[5m";
  c.reverse = "\x1b[7m";
  c.dim = "\x1b[2m";
  c.strike = "\x1b[9m";
  c.invisible = "\x1b[8m";
  c.clearToEol = "\x1b[K";
  c.clearLine = "\x1b[2K";
  c.eraseChars = "\x1b[%p1%dX";
  c.clearScreen = "\x1b[H\x1b[2J";
  c.setCursorStyle = "\x1b[%p1%d q";
  c.resetCursorStyle = "\x1b[0 q";
  c.colours = 256;
  return c;
}

// Both are zero-based: with the default template, row 4 and column 9 give "\x1b[5;10H", the %i
// adding the ones.
std::string TermCaps::MoveTo(int row, int col) const { return TermParam(cursorAddress, row, col); }

std::string TermCaps::Fore(int index) const {
  if (index >= colours) return "";
  return setFore.empty() ? SgrColour(30, index) : TermParam(setFore, index);
}

std::string TermCaps::Back(int index) const {
  if (index >= colours) return "";
  return setBack.empty() ? SgrColour(40, index) : TermParam(setBack, index);
}

std::string TermCaps::CursorStyle(int style) const { return TermParam(setCursorStyle, style); }

std::string TermCaps::RestoreString() const {
  std::string s = exitAcs + resetAttrs + showCursor;
  if (!resetCursorStyle.empty()) {
    s += resetCursorStyle;
  } else {
    // Style 0 is the terminal's default in DECSCUSR; this adds nothing if setCursorStyle is empty
    // as well.
    s += CursorStyle(0);
  }
  s += keypadOff;
  // Must precede exitCa: the kitty protocol keeps a separate stack of keyboard modes for each
  // screen, so a pop sent after the switch would act on the main screen's.
  s += modifiersOff;
  // Without an alternate screen, at least leave no frame behind.
  s += exitCa.empty() ? clearScreen : exitCa;
  return s;
}

}  // namespace qv::platform
