#include "platform/terminal/glyphs.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>

#include "platform/cells/cp437.h"
#include "platform/platform.h"

namespace qv::platform {

namespace {

bool IsUtf8Name(std::string name) {
  name = StrUpper(name);
  return name == "UTF-8" || name == "UTF8";
}

bool IsLatin1Name(std::string name) {
  name = StrUpper(name);
  return name == "ISO-8859-1" || name == "ISO8859-1" || name == "ISO_8859-1" || name == "LATIN1" ||
         name == "ISO-8859-15" || name == "ISO8859-15";
}

// What a glyph that the terminal cannot show is drawn as: the nearest ASCII.
char StandIn(char32_t ch) {
  switch (ch) {
    case U'☺': case U'☻': return 'o';
    case U'►': case U'▶': case U'→': case U'»': return '>';
    case U'◄': case U'◀': case U'←': case U'«': return '<';
    case U'↑': case U'▲': return '^';
    case U'↓': case U'▼': return 'v';
    case U'↕': case U'↨': return '|';
    case U'↔': return '-';
    case U'■': case U'█': case U'▓': case U'▒': case U'░': case U'▄': case U'▀': case U'▌':
    case U'▐': return '#';
    case U'•': case U'◘': case U'○': case U'◙': case U'·': case U'∙': return '*';
    case U'♥': case U'♦': case U'♣': case U'♠': return '*';
    case U'♪': case U'♫': return 'd';
    case U'☼': return '*';
    case U'⌂': return '^';
    case U'≡': return '=';
    case U'±': return '+';
    case U'≥': return '>';
    case U'≤': return '<';
    case U'÷': return '/';
    case U'≈': return '~';
    case U'°': return 'o';
    case U'√': return 'v';
    case U'²': return '2';
    case U'ⁿ': return 'n';
    default: break;
  }
  // Box drawing that the line-drawing set lacks: the shape's nearest ASCII.
  if (ch >= 0x2500 && ch <= 0x257F) {
    static const char32_t horizontals[] = {U'─', U'═', U'━'};
    for (char32_t h : horizontals)
      if (ch == h) return '-';
    if (ch == U'│' || ch == U'║' || ch == U'┃') return '|';
    return '+';
  }
  return '?';
}

}  // namespace

GlyphWriter::GlyphWriter(const std::string& codeset, const std::string& acsc, const std::string& smacs,
                         const std::string& rmacs, const std::string& enacs)
    : utf8_(IsUtf8Name(codeset)), latin1_(IsLatin1Name(codeset)) {
  // acsc is pairs: the VT100 letter, then the byte the terminal draws it with.
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    // Plain char may be signed, and a negative value would index before the array.
    const unsigned char letter = static_cast<unsigned char>(acsc[i]);
    if (letter < 128) acs_[letter] = acsc[i + 1];
  }
  if (!smacs.empty() && !rmacs.empty()) {
    smacs_ = smacs;
    rmacs_ = rmacs;
    enacs_ = enacs;
  } else {
    // Without both switching strings the table is emptied, or Put would send bare letters such as
    // 'q' for '─' in the normal set.
    acs_ = {};
  }
}

std::string GlyphWriter::LocaleCodeset() {
  // Read here rather than kept: the program's own locale stays "C".
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  // Copied because the next setlocale call may overwrite the string it returned.
  const std::string keep = saved ? saved : "C";
  std::string codeset = "ANSI_X3.4-1968";
  // CODESET describes the locale in force, so it is read before the old one is restored. If the
  // user's locale cannot be set, the ASCII name stays.
  if (std::setlocale(LC_CTYPE, "")) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, keep.c_str());
  return codeset;
}

// Double, heavy and mixed lines share the single line's letter: '╔' and '┌' both give 'l'.
char GlyphWriter::AcsLetter(char32_t ch) {
  switch (ch) {
    case U'─': case U'═': case U'━': return 'q';
    case U'│': case U'║': case U'┃': return 'x';
    case U'┌': case U'╔': case U'╓': case U'╒': case U'┏': return 'l';
    case U'┐': case U'╗': case U'╖': case U'╕': case U'┓': return 'k';
    case U'└': case U'╚': case U'╙': case U'╘': case U'┗': return 'm';
    case U'┘': case U'╝': case U'╜': case U'╛': case U'┛': return 'j';
    case U'├': case U'╠': case U'╟': case U'╞': return 't';
    case U'┤': case U'╣': case U'╢': case U'╡': return 'u';
    case U'┬': case U'╦': case U'╤': case U'╥': return 'w';
    case U'┴': case U'╩': case U'╧': case U'╨': return 'v';
    case U'┼': case U'╬': case U'╪': case U'╫': return 'n';
    case U'▒': case U'░': case U'▓': return 'a';
    case U'█': return '0';
    case U'°': return 'f';
    case U'±': return 'g';
    case U'≤': return 'y';
    case U'≥': return 'z';
    case U'π': return '{';
    case U'·': case U'∙': case U'•': return '~';
    case U'↑': return '-';
    case U'↓': return '.';
    case U'→': return '+';
    case U'←': return ',';
    default: return 0;
  }
}

void GlyphWriter::PutByte(std::string& out, char c, bool acs) {
  // Switches only on a change, so a run of frames costs one smacs: "──A" gives enacs, smacs, two
  // line bytes, rmacs, 'A'.
  if (acs != inAcs_) {
    if (acs && !ready_) out += enacs_;
    ready_ = true;
    out += acs ? smacs_ : rmacs_;
    inAcs_ = acs;
  }
  out += c;
}

void GlyphWriter::Put(std::string& out, char32_t ch) {
  if (IsCluster(ch) && utf8_) {
    // A line-drawing glyph with marks: the glyph in its set, the marks after it.
    const std::u32string parts = ClusterParts(ch);
    if (IsLineDrawing(parts[0]) && !smacs_.empty()) {
      Put(out, parts[0]);
      for (size_t i = 1; i < parts.size(); ++i) AppendUtf8(out, parts[i]);
      return;
    }
  }
  if (IsLineDrawing(ch)) {
    // Written in the line-drawing set, drawn in it again where the terminal has one.
    const auto letter = static_cast<unsigned char>(ch - kLineDrawingBase);
    // A letter missing from acsc is sent as itself. The table has 128 entries, so IsLineDrawing
    // must admit only offsets below that.
    if (!smacs_.empty()) return PutByte(out, acs_[letter] ? acs_[letter] : char(letter), true);
    ch = DecGraphic(char(letter));
  }
  if (utf8_) {
    // UTF-8 text sent while the line-drawing set is on could be drawn from that set.
    LeaveAcs(out);
    AppendGlyphUtf8(out, ch);
    return;
  }
  // The locale's set has no combining parts: the glyph alone.
  ch = ClusterBaseOf(ch);
  // Control values fail this test and end as '?', so 1Bh in a cell starts no escape sequence here.
  if (ch >= 0x20 && ch < 0x7F) return PutByte(out, char(ch), false);
  // Latin-1 shows its own letters (é, ü, £...) as they are.
  if (latin1_ && ch >= 0xA0 && ch <= 0xFF && ch != 0xA0) return PutByte(out, char(ch), false);
  if (ch == 0xA0) return PutByte(out, ' ', false);
  const char letter = AcsLetter(ch);
  // Latin-1 was tried first, so '±' comes here only on other sets, as letter 'g'.
  if (letter && acs_[static_cast<unsigned char>(letter)]) return PutByte(out, acs_[static_cast<unsigned char>(letter)], true);
  PutByte(out, StandIn(ch), false);
}

void GlyphWriter::Leave(std::string& out) { LeaveAcs(out); }

void GlyphWriter::LeaveAcs(std::string& out) {
  // Writes nothing when the normal set is already on, so repeated calls are harmless; ready_ is
  // kept, so enacs is not sent again.
  if (inAcs_) out += rmacs_;
  inAcs_ = false;
}

}  // namespace qv::platform
