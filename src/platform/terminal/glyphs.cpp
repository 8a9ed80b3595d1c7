#include "platform/terminal/glyphs.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/cp437.h"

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

struct ClusterTable {
  std::mutex mu;
  std::vector<std::u32string> parts;
  std::unordered_map<std::u32string, char32_t> index;
};

ClusterTable& Clusters() {
  static ClusterTable* table = new ClusterTable;  // outlives every thread that may still draw
  return *table;
}

// The DEC special graphics for `..~.
constexpr char32_t kDecGraphics[31] = {
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518,
    0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524,
    0x2534, 0x252C, 0x2502, 0x2A7D, 0x2A7E, 0x03C0, 0x2260, 0x00A3, 0x00B7};

}  // namespace

char32_t DecGraphic(char letter) {
  return letter >= 0x60 && letter < 0x7F ? kDecGraphics[letter - 0x60] : char32_t(static_cast<unsigned char>(letter));
}

char DecLetterOf(char32_t glyph) {
  for (int i = 0; i < 31; ++i)
    if (kDecGraphics[i] == glyph) return char(0x60 + i);
  return 0;
}

char32_t ClusterOf(std::u32string_view chars) {
  if (chars.empty()) return U' ';
  if (chars.size() == 1) return chars[0];
  ClusterTable& t = Clusters();
  std::lock_guard<std::mutex> lock(t.mu);
  std::u32string key(chars);
  if (auto it = t.index.find(key); it != t.index.end()) return it->second;
  if (t.parts.size() >= kMaxClusters) return chars[0];
  const auto ch = char32_t(kClusterBase + t.parts.size());
  t.parts.push_back(key);
  t.index.emplace(std::move(key), ch);
  return ch;
}

std::u32string ClusterParts(char32_t ch) {
  if (!IsCluster(ch)) return std::u32string(1, ch);
  ClusterTable& t = Clusters();
  std::lock_guard<std::mutex> lock(t.mu);
  const size_t i = ch - kClusterBase;
  return i < t.parts.size() ? t.parts[i] : U" ";
}

char32_t ClusterBaseOf(char32_t ch) {
  const char32_t base = IsCluster(ch) ? ClusterParts(ch)[0] : ch;
  return IsLineDrawing(base) ? DecGraphic(char(base - kLineDrawingBase)) : base;
}

void AppendGlyphUtf8(std::string& out, char32_t ch) {
  for (char32_t c : ClusterParts(ch)) AppendUtf8(out, IsLineDrawing(c) ? DecGraphic(char(c - kLineDrawingBase)) : c);
}

GlyphWriter::GlyphWriter(const std::string& codeset, const std::string& acsc, const std::string& smacs,
                         const std::string& rmacs, const std::string& enacs)
    : utf8_(IsUtf8Name(codeset)), latin1_(IsLatin1Name(codeset)) {
  // acsc is pairs: the VT100 letter, then the byte the terminal draws it with.
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const unsigned char letter = static_cast<unsigned char>(acsc[i]);
    if (letter < 128) acs_[letter] = acsc[i + 1];
  }
  if (!smacs.empty() && !rmacs.empty()) {
    smacs_ = smacs;
    rmacs_ = rmacs;
    enacs_ = enacs;
  } else {
    acs_ = {};
  }
}

std::string GlyphWriter::LocaleCodeset() {
  // Read here rather than kept: the program's own locale stays "C".
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string keep = saved ? saved : "C";
  std::string codeset = "ANSI_X3.4-1968";
  if (std::setlocale(LC_CTYPE, "")) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, keep.c_str());
  return codeset;
}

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
    if (!smacs_.empty()) return PutByte(out, acs_[letter] ? acs_[letter] : char(letter), true);
    ch = DecGraphic(char(letter));
  }
  if (utf8_) {
    LeaveAcs(out);
    AppendGlyphUtf8(out, ch);
    return;
  }
  // The locale's set has no combining parts: the glyph alone.
  ch = ClusterBaseOf(ch);
  if (ch >= 0x20 && ch < 0x7F) return PutByte(out, char(ch), false);
  // Latin-1 shows its own letters (é, ü, £...) as they are.
  if (latin1_ && ch >= 0xA0 && ch <= 0xFF && ch != 0xA0) return PutByte(out, char(ch), false);
  if (ch == 0xA0) return PutByte(out, ' ', false);
  const char letter = AcsLetter(ch);
  if (letter && acs_[static_cast<unsigned char>(letter)]) return PutByte(out, acs_[static_cast<unsigned char>(letter)], true);
  PutByte(out, StandIn(ch), false);
}

void GlyphWriter::Leave(std::string& out) { LeaveAcs(out); }

void GlyphWriter::LeaveAcs(std::string& out) {
  if (inAcs_) out += rmacs_;
  inAcs_ = false;
}

}  // namespace qv::platform
