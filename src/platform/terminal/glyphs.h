// How the screen's glyphs reach a terminal: as UTF-8 where the locale says
// the terminal speaks it; elsewhere in the locale's own character set, with
// the frames in the terminal's line-drawing set (terminfo acsc) and a plain
// stand-in for a glyph neither can show. Internal to platform/.
#pragma once

#include <array>
#include <string>

#include "platform/cells/clusters.h"

namespace qv::platform {

class GlyphWriter {
 public:
  // UTF-8, whatever the locale.
  GlyphWriter() = default;
  // For a terminal of the given character set (a name as nl_langinfo(CODESET)
  // gives it: "UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"...) with the terminfo
  // strings acsc, smacs, rmacs and enacs (empty when it has no line-drawing set).
  GlyphWriter(const std::string& codeset, const std::string& acsc, const std::string& smacs,
              const std::string& rmacs, const std::string& enacs = "");
  // The character set of the user's locale (LC_ALL, LC_CTYPE, LANG).
  static std::string LocaleCodeset();

  bool Utf8() const { return utf8_; }
  // Appends the bytes that show `ch` (a cell value) in the terminal's current pen.
  void Put(std::string& out, char32_t ch);
  // Back to the normal character set; call before any control sequence and
  // at the end of every write, so nothing else is drawn in line-drawing glyphs.
  void Leave(std::string& out);
  // Something else may have written to the terminal: the line-drawing set is
  // made ready again (enacs) before it is next used.
  void Forget() { ready_ = false; inAcs_ = false; }

 private:
  // The VT100 line-drawing letter for a box-drawing glyph, or 0.
  static char AcsLetter(char32_t ch);
  void PutByte(std::string& out, char c, bool acs);
  void LeaveAcs(std::string& out);

  bool utf8_ = true;
  bool latin1_ = false;  // the locale's bytes A0h..FFh are U+00A0..U+00FF
  std::string smacs_, rmacs_, enacs_;
  bool ready_ = false;
  std::array<char, 128> acs_{};  // VT100 letter -> the terminal's byte, 0 if none
  bool inAcs_ = false;
};

}  // namespace qv::platform
