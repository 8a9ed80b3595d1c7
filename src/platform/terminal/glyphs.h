// How the screen's glyphs reach a terminal: as UTF-8 where the locale says
// the terminal speaks it; elsewhere in the locale's own character set, with
// the frames in the terminal's line-drawing set (terminfo acsc) and a plain
// stand-in for a glyph neither can show. Internal to platform/.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qv::platform {

// A cluster: a glyph with the parts a terminal keeps in its cell with it
// (combining marks, variation selectors, joiners, zero-width spaces), held
// in a cell's one code point. Each different cluster is kept for the life of
// the process, at most kMaxClusters of them (past that a cluster is its base
// glyph alone, so no program's output can grow the table without end). Safe
// from any thread.
inline constexpr char32_t kClusterBase = 0x200000;  // above every code point
inline constexpr size_t kMaxClusters = 65536;
inline bool IsCluster(char32_t ch) { return ch >= kClusterBase && ch < kClusterBase + kMaxClusters; }
// A glyph written in the DEC line-drawing set: the byte it was written as
// (20h..7Eh), so that it is drawn again the same way (a terminal keeps the
// set a cell was written in).
inline constexpr char32_t kLineDrawingBase = kClusterBase + kMaxClusters;
inline bool IsLineDrawing(char32_t ch) { return ch >= kLineDrawingBase + 0x20 && ch < kLineDrawingBase + 0x7F; }
inline char32_t LineDrawingOf(char letter) { return kLineDrawingBase + char32_t(letter); }
// The glyph the line-drawing set shows for a letter `..~ (as libvterm maps
// it), and the letter of such a glyph (0 for any other).
char32_t DecGraphic(char letter);
char DecLetterOf(char32_t glyph);
// The cell value of a glyph and its parts (one code point is itself).
char32_t ClusterOf(std::u32string_view chars);
// The glyph that leads a cell value.
char32_t ClusterBaseOf(char32_t ch);
// The parts of a cell value as kept (a line-drawing glyph stays one), the
// value itself where it is not a cluster.
std::u32string ClusterParts(char32_t ch);
// Appends a cell value as UTF-8, every part of a cluster.
void AppendGlyphUtf8(std::string& out, char32_t ch);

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
