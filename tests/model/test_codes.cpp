// Codes: key tokens, the text form of the Configure file, and sending keys.
#include <gtest/gtest.h>

#include "model/codes.h"
#include "platform/testmachine/test_machine.h"

namespace qv::menus {
namespace {

// One key as the three bytes a CodeString keeps side by side. The short initialisers in the tables
// below follow the member order ascii, scan, shift, so {1, 0x2D, 0x08} is an extended key with
// scan code 2Dh and the Alt bit set.
struct Key {
  uint8_t ascii, scan, shift;
};

// Builds the code through Append, so an ascii of 0 would be stored as 1. Append's result is
// dropped: a list longer than MaxCodeKeys would be cut short without a failure here.
CodeString CodeOf(std::initializer_list<Key> keys) {
  CodeString c;
  for (const Key& k : keys) c.Append(k.ascii, k.scan, k.shift);
  return c;
}

// Names are not unique: F1 stands at 3Bh, 54h, 5Eh and 68h, one for each shift state. A name alone
// therefore does not settle a scan code, and codeFromText needs the prefix to choose among them.
TEST(KeyNameTable, NamesTheScanCodesTheKeyboardGives) {
  struct Row {
    uint8_t scan;
    std::string_view name;
  };
  const Row rows[] = {{0x00, "-0-"}, {0x01, "ESC"},   {0x0E, "BKSP"}, {0x1C, "RETURN"},
                      {0x2B, "\\"},  {0x33, "<"},     {0x34, "<"},    {0x3B, "F1"},
                      {0x4A, "-?-"}, {0x4C, "5"},     {0x54, "F1"},   {0x5E, "F1"},
                      {0x68, "F1"},  {0x71, "F10"},   {0x72, "-1-"},  {0x73, "LEFT"},
                      {0x78, "1"},   {0x84, "PGUP"},  {0x85, "-4-"},  {0x8B, "-b-"}};
  for (const Row& r : rows) EXPECT_EQ(KeyNameTable[r.scan], r.name) << std::hex << int(r.scan);
  // An empty name would make a key without a prefix come out as "{}", which tells the reader
  // nothing.
  for (std::string_view name : KeyNameTable) EXPECT_FALSE(name.empty());
}

// The value 1 matters most here: it marks an extended key in a CodeString, so it must count as not
// plain for the key to be written by its scan code name.
TEST(IsPlainKey, OnlySpaceThroughTilde) {
  EXPECT_TRUE(isPlainKey(' '));
  EXPECT_TRUE(isPlainKey('~'));
  EXPECT_TRUE(isPlainKey('a'));
  EXPECT_FALSE(isPlainKey(0x1F));
  EXPECT_FALSE(isPlainKey(0x7F));
  EXPECT_FALSE(isPlainKey(0x80));
  EXPECT_FALSE(isPlainKey(0xFF));
  EXPECT_FALSE(isPlainKey(1));
}

TEST(KeyToken, ShowsPrefixesInFixedOrder) {
  struct Row {
    Key key;
    std::string token;
  };
  const Row rows[] = {
      {{'a', 0x1E, 0x20}, "a"},
      {{1, 0x3B, 0x20}, "{F1}"},
      {{1, 0x54, 0x22}, "{SH-F1}"},
      {{1, 0x1E, 0x24}, "{CTRL-A}"},
      {{1, 0x0F, 0x21}, "{SH-TAB}"},
      {{1, 0x53, 0x0C}, "{CTRL-ALT-DEL}"},
      {{0x0D, 0x1C, 0x20}, "{RETURN}"},
      {{0x0D, 0x1C, 0x0F}, "{CTRL-ALT-SH-RETURN}"},
      {{0xE9, 0x00, 0x00}, "{-0-}"},
      {{1, 0x8B, 0x08}, "{ALT--b-}"},  // Alt-F11, the table's last name
      {{1, 0x8C, 0x08}, "{ALT--0-}"},  // Alt-F12, the first code past it: the placeholder name
      {{1, 0xA0, 0x08}, "{ALT--0-}"},  // beyond the table: the placeholder name
  };
  for (const Row& r : rows) {
    EXPECT_EQ(keyToken(r.key.ascii, r.key.scan, r.key.shift), r.token);
  }
  EXPECT_EQ(keyToken(0x0D, 0x1C, 0x0F).size(), 20u);
}

TEST(CodeString, AppendStoresExtendedKeysAsOneAndStopsWhenFull) {
  CodeString c;
  EXPECT_TRUE(c.Append(0, 0x2D, 0x08));
  EXPECT_EQ(c.ascii, "\x01");
  // Starts at 1 because the extended key above already takes one place.
  for (int i = 1; i < MaxCodeKeys; ++i) EXPECT_TRUE(c.Append('x', 0, 0));
  EXPECT_FALSE(c.Append('y', 0x15, 0));
  EXPECT_EQ(c.length(), MaxCodeKeys);
  // The refused key had scan code 15h, so a 0 here shows that Append wrote nothing past the last
  // key. The scan array has to hold one entry more than MaxCodeKeys.
  EXPECT_EQ(c.scan[MaxCodeKeys], 0);
}

// Only one prefix is written, chosen by rank: Ctrl with Alt, then Ctrl or Alt alone, then Shift.
// Shift is thus lost beside the others: 0Fh gives CTRL-ALT-, where keyToken gives CTRL-ALT-SH-.
TEST(CodeToText, WritesOnePrefixAndTheWholeName) {
  struct Row {
    CodeString code;
    std::string text;
  };
  const Row rows[] = {
      {CodeOf({}), ""},
      {CodeOf({{'d', 0x20, 0}, {'i', 0x17, 0}, {'r', 0x13, 0}, {0x0D, 0x1C, 0x20}}),
       "dir{RETURN}"},
      {CodeOf({{1, 0x2D, 0x08}}), "{ALT-X}"},           // Alt-X
      {CodeOf({{1, 0x1E, 0x06}}), "{CTRL-A}"},          // Ctrl with Shift: CTRL- only
      {CodeOf({{1, 0x2D, 0x09}}), "{ALT-X}"},           // Alt with Shift: ALT- only
      {CodeOf({{1, 0x53, 0x0F}}), "{CTRL-ALT-DEL}"},    // all three: CTRL-ALT-
      {CodeOf({{1, 0x0F, 0x01}}), "{SH-TAB}"},
      {CodeOf({{1, 0x3B, 0x20}}), "{F1}"},              // lock bits never tested
      {CodeOf({{'{', 0x1A, 0x02}, {'}', 0x1B, 0x02}}), "{}"},  // braces not escaped
      {CodeOf({{0x08, 0x0E, 0}}), "{BKSP}"},
  };
  for (const Row& r : rows) EXPECT_EQ(codeToText(r.code), r.text);
}

TEST(CodeFromText, ReadsTheEdgeCases) {
  struct Row {
    std::string text;
    std::vector<Key> keys;
  };
  const Row rows[] = {
      {"{CTRL-LEFT}", {{1, 0x4B, 0x84}}},
      {"{ALT-1}", {{1, 0x02, 0x88}}},
      {"{ALT-<}", {{1, 0x34, 0x88}}},
      {"{esc}", {{0x1B, 0x01, 0x80}}},
      {"dir{RETURN}", {{'d', 0, 0}, {'i', 0, 0}, {'r', 0, 0}, {0x0D, 0x1C, 0x80}}},
      {"{ALT-X}", {{1, 0x2D, 0x88}}},
      {"{F1}", {{1, 0x3B, 0x80}}},
      {"{SH-F1}", {{1, 0x54, 0x83}}},
      {"{CTRL-F1}", {{1, 0x5E, 0x84}}},
      {"{ALT-F1}", {{1, 0x68, 0x88}}},
      {"{CTRL-ALT-F1}", {{1, 0x68, 0x8C}}},
      {"{CTRL-ALT-SH-F10}", {{1, 0x71, 0x8F}}},
      {"{CTRL-ALT-SH-LEFT}", {{1, 0x73, 0x8F}}},  // no LEFT in 68h-71h: the last beyond it
      {"{-5-}", {{1, 0x86, 0x80}}},               // F12, beyond the plain range
      {"{sh--8-}", {{1, 0x88, 0x83}}},            // Shift-F12
      {"{ALT--0-}", {{1, 0x00, 0x88}}},           // the placeholder of scan code 0 itself
      {"{CTRL-SH-A}", {{1, 0x1E, 0x87}}},
      {"{SH-TAB}", {{0x09, 0x0F, 0x83}}},
      {"{ALT-RETURN}", {{0x0D, 0x1C, 0x88}}},
      {"{ALT-ESC}", {{0x1B, 0x01, 0x88}}},
      {"{BKSP}", {{1, 0x0E, 0x80}}},
      {"{NOSUCH}", {{1, 0x00, 0x80}}},
      {"{F1", {{1, 0x3B, 0x80}}},                 // unclosed: ends at the end
      {"}ESC}a", {{0x1B, 0x01, 0x80}, {'a', 0, 0}}},  // a lone "}" opens a token
      {"{}", {{1, 0x00, 0x80}}},
      {"a{", {{'a', 0, 0}, {1, 0x00, 0x80}}},
  };
  for (const Row& r : rows) {
    const CodeString c = codeFromText(r.text);
    ASSERT_EQ(c.length(), int(r.keys.size())) << r.text;
    for (size_t i = 0; i < r.keys.size(); ++i) {
      EXPECT_EQ(uint8_t(c.ascii[i]), r.keys[i].ascii) << r.text << " key " << i;
      EXPECT_EQ(c.scan[i], r.keys[i].scan) << r.text << " key " << i;
      EXPECT_EQ(c.shift[i], r.keys[i].shift) << r.text << " key " << i;
    }
    EXPECT_EQ(c.scan[c.length()], 0) << r.text;
    EXPECT_EQ(c.shift[c.length()], 0) << r.text;
  }
}

// The capacity counts keys, not characters of text: sixteen tokens of 14 characters each still
// fit. The optional second argument limits the characters read; a value past the end reads the
// whole text, and a negative one reads nothing.
TEST(CodeFromText, StopsAtTheCapacity) {
  const CodeString twenty = codeFromText("abcdefghijklmnopqrst");
  EXPECT_EQ(twenty.ascii, "abcdefghijklmnop");
  const CodeString tokens = codeFromText(std::string(40, 'x') + "{F1}");
  EXPECT_EQ(tokens.length(), MaxCodeKeys);
  std::string many;
  for (int i = 0; i < 20; ++i) many += "{CTRL-ALT-DEL}";
  EXPECT_EQ(codeFromText(many).length(), MaxCodeKeys);
  EXPECT_EQ(codeFromText("abcdef", 3).ascii, "abc");
  EXPECT_EQ(codeFromText("abcdef", 99).ascii, "abcdef");
  EXPECT_EQ(codeFromText("abc", -1).ascii, "");
}

// Every scan code, written with each of the prefixes the writer uses, reads
// back as a key of the same name whose text is the same again: a name is
// looked for in the range of its prefix first (which picks the bank of a
// repeated name), then in the rest of the table (the placeholders of F11,
// F12 and their banks lie beyond every range).
TEST(CodeText, EveryScanCodeNameRoundTrips) {
  struct Bank {
    uint8_t shift;
    std::string prefix;
    uint8_t last;       // highest scan code of the prefix's range
    uint8_t readShift;  // SH- reads back as both Shift keys
  };
  const Bank banks[] = {{0x00, "", 0x53, 0x80},
                        {0x02, "SH-", 0x5D, 0x83},
                        {0x04, "CTRL-", 0x67, 0x84},
                        {0x08, "ALT-", 0x71, 0x88},
                        {0x0C, "CTRL-ALT-", 0x71, 0x8C}};
  for (const Bank& b : banks) {
    for (int s = 0; s < kKeyNameCount; ++s) {
      const std::string name(KeyNameTable[s]);
      const std::string text = codeToText(CodeOf({{1, uint8_t(s), b.shift}}));
      ASSERT_EQ(text, "{" + b.prefix + name + "}");
      const CodeString back = codeFromText(text);
      ASSERT_EQ(back.length(), 1);
      EXPECT_EQ(back.shift[0], b.readShift) << text;
      EXPECT_EQ(KeyNameTable[back.scan[0]], name) << text;
      EXPECT_EQ(codeToText(back), text);
      // The scan code itself comes back when it is the last of its name in
      // its range, or when no entry of the range bears its name.
      int lastInRange = -1, lastBeyond = -1;
      for (int t = 0; t < kKeyNameCount; ++t) {
        if (KeyNameTable[t] != name) continue;
        (t <= b.last ? lastInRange : lastBeyond) = t;
      }
      EXPECT_EQ(back.scan[0], lastInRange >= 0 ? lastInRange : lastBeyond) << text;
    }
  }
}

// Each buffer word holds the scan code in the high byte and the ascii in the low byte. The 1 that
// marks an extended key goes out as 0, so Ctrl-A becomes 1E00h. Shift bytes are not passed at all.
TEST(SendCodeKeys, PushesIntoTheKeyboardBufferUntilFull) {
  platform::ScopedTestMachine tm;
  const CodeString c = CodeOf({{'a', 0, 0}, {1, 0x1E, 0x04}, {0x08, 0x0E, 0}, {0x0D, 0x1C, 0x80}});
  sendCodeKeys(c.ascii, c.scan.data());
  const std::vector<uint16_t> want = {0x0061, 0x1E00, 0x0E08, 0x1C0D};
  EXPECT_EQ(tm.machine.keyBuffer, want);

  // The four keys sent above are still in the buffer, so only eleven of these sixteen find room,
  // '0' to '9' and 'a'; the rest are dropped.
  const CodeString full = codeFromText("0123456789abcdef");
  sendCodeKeys(full.ascii, full.scan.data());
  ASSERT_EQ(tm.machine.keyBuffer.size(), size_t(platform::kKeyBufferSize));
  EXPECT_EQ(tm.machine.keyBuffer.back(), uint16_t('a'));  // the eleventh key of the second code
  EXPECT_EQ(tm.machine.keyBuffer[4], uint16_t('0'));  // plain keys from text go with scan 0
}

// A null scan array is allowed and stands for scan code 0 on each key, so the words equal the bare
// character codes.
TEST(SendCodeKeys, PlainTextWithoutScanCodes) {
  platform::ScopedTestMachine tm;
  sendCodeKeys("ls", nullptr);
  const std::vector<uint16_t> want = {'l', 's'};
  EXPECT_EQ(tm.machine.keyBuffer, want);
}

}  // namespace
}  // namespace qv::menus
