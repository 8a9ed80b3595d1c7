#include "model/codes.h"

#include <algorithm>
#include <cctype>

#include "platform/platform.h"

namespace qv::menus {

namespace {

constexpr uint8_t kCtrlBit = 0x04;
constexpr uint8_t kAltBit = 0x08;
constexpr uint8_t kShiftBits = 0x03;  // either Shift key
constexpr uint8_t kFromText = 0x80;   // marks a special key read from text
constexpr uint8_t kExtended = 1;      // stands for ASCII 0 inside a code

}  // namespace

// Row label plus column gives the scan code. Names repeat where the keyboard
// gives one key several scan codes; the reader resolves them by range.
const std::array<std::string_view, kKeyNameCount> KeyNameTable = {
    "-0-",  "ESC",  "1",     "2",    "3",     "4",    "5",    "6",     // 00h
    "7",    "8",    "9",     "0",    "-",     "=",    "BKSP", "TAB",   // 08h
    "Q",    "W",    "E",     "R",    "T",     "Y",    "U",    "I",     // 10h
    "O",    "P",    "[",     "]",    "RETURN", "CTRL", "A",   "S",     // 18h
    "D",    "F",    "G",     "H",    "J",     "K",    "L",    ";",     // 20h
    "'",    "~",    "LSH",   "\\",   "Z",     "X",    "C",    "V",     // 28h
    "B",    "N",    "M",     "<",    "<",     "/",    "RSH",  "*",     // 30h
    "ALT",  "SP",   "CAP",   "F1",   "F2",    "F3",   "F4",   "F5",    // 38h
    "F6",   "F7",   "F8",    "F9",   "F10",   "NUM",  "SCR",  "HM",    // 40h
    "UP",   "PGUP", "-?-",   "LEFT", "5",     "RIGHT", "+",   "END",   // 48h
    "DOWN", "PGDN", "INS",   "DEL",  "F1",    "F2",   "F3",   "F4",    // 50h
    "F5",   "F6",   "F7",    "F8",   "F9",    "F10",  "F1",   "F2",    // 58h
    "F3",   "F4",   "F5",    "F6",   "F7",    "F8",   "F9",   "F10",   // 60h
    "F1",   "F2",   "F3",    "F4",   "F5",    "F6",   "F7",   "F8",    // 68h
    "F9",   "F10",  "-1-",   "LEFT", "RIGHT", "END",  "PGDN", "HM",    // 70h
    "1",    "2",    "3",     "4",    "5",     "6",    "7",    "8",     // 78h
    "9",    "0",    "-",     "=",    "PGUP",  "-4-",  "-5-",  "-6-",   // 80h
    "-8-",  "-9-",  "-a-",   "-b-",                                    // 88h
};

namespace {

// A scan code beyond the table (the editor records whatever the keyboard
// gives) shows as the nameless placeholder rather than reading past the end.
std::string_view KeyName(uint8_t scan) {
  return scan < kKeyNameCount ? KeyNameTable[scan] : KeyNameTable[0];
}

// The token prefixes a reader accepts, longest first, each with the highest
// scan code it searches; the upper end picks the bank of the function keys.
struct PrefixRange {
  std::string_view prefix;
  uint8_t first;
  uint8_t last;
};
constexpr PrefixRange kPrefixRanges[] = {
    {"CTRL-ALT-SH-", 0x68, 0x71},
    {"CTRL-ALT-", 0x00, 0x71},
    {"CTRL-SH-", 0x00, 0x67},
    {"CTRL-", 0x00, 0x67},
    {"ALT-", 0x00, 0x71},
    {"SH-", 0x00, 0x5D},
    {"", 0x00, 0x53},
};

// The last scan code of the name in the prefix's range; else the last in the
// rest of the table, so that every name the writer gives reads back (the
// placeholders of F11, F12 and their banks lie beyond every range); else 0.
// `name` is upper case already; so are the table's names but for the
// placeholders of 8Ah and 8Bh.
uint8_t ScanForName(std::string_view name, const PrefixRange& range) {
  auto named = [name](int s) {
    const std::string_view n = KeyNameTable[size_t(s)];
    return n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == b;
           });
  };
  for (int s = range.last; s >= range.first; --s) {
    if (named(s)) return uint8_t(s);
  }
  for (int s = kKeyNameCount - 1; s >= 0; --s) {
    if ((s < range.first || s > range.last) && named(s)) return uint8_t(s);
  }
  return 0;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// One token's text (between the braces, already upper case) as a key.
void AppendToken(CodeString& code, const std::string& token) {
  uint8_t ascii = Contains(token, "ESC") ? 0x1B : kExtended;
  uint8_t shift = kFromText;
  if (Contains(token, "ALT-")) shift += kAltBit;
  if (Contains(token, "CTRL-")) shift += kCtrlBit;
  if (Contains(token, "SH-")) shift += kShiftBits;

  const PrefixRange* range = &kPrefixRanges[std::size(kPrefixRanges) - 1];
  for (const PrefixRange& r : kPrefixRanges) {
    if (token.starts_with(r.prefix)) {
      range = &r;
      break;
    }
  }
  const std::string_view name = std::string_view(token).substr(range->prefix.size());
  if (name == "RETURN") ascii = 0x0D;
  if (name == "TAB") ascii = 0x09;
  code.Append(ascii, ScanForName(name, *range), shift);
}

}  // namespace

bool CodeString::Append(uint8_t a, uint8_t s, uint8_t sh) {
  if (length() >= MaxCodeKeys) return false;
  const int i = length();
  ascii.push_back(char(a == 0 ? kExtended : a));
  scan[i] = s;
  shift[i] = sh;
  return true;
}

bool isPlainKey(uint8_t ascii) { return ascii >= 0x20 && ascii <= 0x7E; }

std::string keyToken(uint8_t ascii, uint8_t scan, uint8_t shift) {
  if (isPlainKey(ascii)) return std::string(1, char(ascii));
  std::string t = "{";
  if (shift & kCtrlBit) t += "CTRL-";
  if (shift & kAltBit) t += "ALT-";
  if (shift & kShiftBits) t += "SH-";
  t += KeyName(scan);
  return t + "}";
}

namespace {

// The file form writes one prefix only, so Shift is lost beside Ctrl or Alt.
std::string_view TextPrefix(uint8_t shift) {
  if ((shift & kCtrlBit) && (shift & kAltBit)) return "CTRL-ALT-";
  if (shift & kCtrlBit) return "CTRL-";
  if (shift & kAltBit) return "ALT-";
  if (shift & kShiftBits) return "SH-";
  return "";
}

}  // namespace

std::string codeToText(const CodeString& code) {
  std::string text;
  for (int i = 0; i < code.length(); ++i) {
    const uint8_t a = uint8_t(code.ascii[i]);
    if (isPlainKey(a)) {
      text += char(a);
    } else {
      text += "{";
      text += TextPrefix(code.shift[i]);
      text += KeyName(code.scan[i]);
      text += "}";
    }
  }
  return text;
}

CodeString codeFromText(std::string_view text, int capacity) {
  capacity = std::clamp(capacity, 0, MaxCodeKeys);
  CodeString code;
  size_t pos = 0;
  while (pos < text.size() && code.length() < capacity) {
    const char c = text[pos++];
    if (c != '{' && c != '}') {
      code.Append(uint8_t(c), 0, 0);
      continue;
    }
    const size_t close = text.find('}', pos);
    const size_t end = close == std::string_view::npos ? text.size() : close;
    AppendToken(code, platform::StrUpper(text.substr(pos, end - pos)));
    pos = close == std::string_view::npos ? text.size() : close + 1;
  }
  return code;
}

void sendCodeKeys(std::string_view ascii, const uint8_t* scan) {
  for (size_t i = 0; i < ascii.size(); ++i) {
    const uint8_t a = uint8_t(ascii[i]);
    const uint8_t s = scan ? scan[i] : 0;
    platform::M().StoreKey(platform::MakeKey(s, a == kExtended ? 0 : a));
  }
}

}  // namespace qv::menus
