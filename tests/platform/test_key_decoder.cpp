// The key decoder: terminal bytes in, BIOS key values out, with the clock
// passed in by the test (no sleeps).
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>
extern "C" {
#include <unibilium.h>
}

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

using namespace std::string_literals;

constexpr uint8_t kNone = shift::kNumLock;
constexpr uint8_t kS = kNone | shift::kLeftShift | shift::kRightShift;
constexpr uint8_t kC = kNone | shift::kCtrl;
constexpr uint8_t kA = kNone | shift::kAlt;

// A key as the tests write it; printed in hex when a case fails.
struct K {
  uint16_t value;
  uint8_t shift = kNone;
  bool operator==(const K&) const = default;
};
void PrintTo(const K& k, std::ostream* os) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04Xh/%02Xh", k.value, k.shift);
  *os << buf;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[8];
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7f) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

struct Case {
  std::string bytes;
  std::vector<K> keys;
};

// Everything the decoder gives for `bytes` fed at once, without letting time pass.
std::vector<K> DecodeNow(KeyDecoder& d, const std::string& bytes, int64_t now = 0) {
  d.Feed(bytes, now);
  std::vector<K> out;
  while (std::optional<Key> k = d.Next(now)) out.push_back(K{k->value, k->shift});
  return out;
}

// Each case on a fresh decoder for `term`; complete sequences must decode
// without waiting, and leave nothing behind.
void ExpectDecodes(const char* term, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(term) + " \"" + Printable(c.bytes) + "\"");
    KeyDecoder d(term);
    EXPECT_EQ(DecodeNow(d, c.bytes), c.keys);
    EXPECT_EQ(d.PendingTimeoutMs(0), -1);
  }
}

// ---------------------------------------------------------------------------
// Terminals

// Keys every terminal sends alike: characters and C0 controls.
const std::vector<Case> kCommonCases = {
    {"a", {{0x1E61}}},
    {"A", {{0x1E41, kS}}},
    {"z", {{0x2C7A}}},
    {"1", {{0x0231}}},
    {"!", {{0x0221, kS}}},
    {"~", {{0x297E, kS}}},
    {" ", {{0x3920}}},
    {"\r", {{0x1C0D}}},
    {"\t", {{0x0F09}}},
    {"\x7f", {{0x0E08}}},
    {"\x08", {{0x0E08, kS}}},  // Ctrl-Backspace, where Backspace is DEL: Shift-Backspace
    {"\x01", {{0x1E01, kC}}},
    {"\x1a", {{0x2C1A, kC}}},  // the Linux console's terminfo calls ^Z "suspend"
    {"\n", {{0x240A, kC}}},
    {"\x1c", {{0x2B1C, kC}}},
    {"\x1d", {{0x1B1D, kC}}},
    {"\x1e", {{0x071E, kC}}},
    {"\x1f", {{0x0C1F, kC}}},
    {"\0"s, {{0x3920, kC}}},
    {"\x1bx", {{0x2D00, kA}}},
    {"\x1bX", {{0x2D00, kA | kS}}},
    {"\x1b\x01", {{0x1E00, kA | kC}}},
    {"\x1b" "1", {{0x7800, kA}}},
    {"\x1b" "0", {{0x8100, kA}}},
    {"\x1b-", {{0x8200, kA}}},
    {"\x1b=", {{0x8300, kA}}},
    {"\x1b!", {{0x7800, kA | kS}}},
    {"\x1b\r", {{0x1C0D, kA}}},
    {"\x1b\x7f", {{0x0E08, kA}}},
    {"\xc3\xa9", {{0x0082}}},  // é
    {"\xc3\xbc", {{0x0081}}},  // ü
    {"\xe2\x96\x91", {{0x00B0}}},  // ░
    {"\xe2\x82\xac", {}},          // € has no code page 437 byte
    {"ab\r", {{0x1E61}, {0x3062}, {0x1C0D}}},
};

TEST(KeyDecoderTerminals, CharactersAndControlsOnEveryTerminal) {
  for (const char* term : {"xterm-256color", "screen", "tmux-256color", "linux", "kitty"})
    ExpectDecodes(term, kCommonCases);
}

// Shift-Backspace, which the code editor turns special keys on and off with:
// as modifier reporting gives it, and as the byte that stands for it where
// the terminal sends Shift-Backspace as Backspace.
TEST(KeyDecoderTerminals, ShiftBackspaceArrivesAsItselfOrByItsSubstitute) {
  const K backspace{0x0E08}, shiftBackspace{0x0E08, kS};
  struct BackspaceCase {
    uint8_t erase;  // the terminal's erase character
    std::string bytes;
    std::vector<K> keys;
  };
  const std::vector<BackspaceCase> cases = {
      {0x7F, "\x7f", {backspace}},
      {0x7F, "\x08", {shiftBackspace}},  // the substitute: Ctrl-Backspace
      {0x08, "\x08", {backspace}},
      {0x08, "\x7f", {shiftBackspace}},
      {0x15, "\x7f", {backspace}},  // an erase of neither kind counts as DEL
      {0x15, "\x08", {shiftBackspace}},
      {0x7F, "\x1b[127;2u", {shiftBackspace}},     // the kitty keyboard protocol
      {0x7F, "\x1b[27;2;127~", {shiftBackspace}},  // modifyOtherKeys
      {0x08, "\x1b[127;2u", {shiftBackspace}},
      {0x7F, "\x1b[127;5u", {shiftBackspace}},     // Ctrl-Backspace, reported
      {0x7F, "\x1b[27;5;127~", {shiftBackspace}},
      {0x7F, "\x1b[127;7u", {{0x0E08, kA | kC}}},  // with Alt it is no substitute
      {0x7F, "\x1b[127u", {backspace}},
      {0x7F, "\x1b\x7f", {{0x0E08, kA}}},          // Alt-Backspace is no substitute
      {0x7F, "\x1b\x08", {{0x0E08, kA}}},
      {0x7F, "a\x08\x7f", {{0x1E61}, shiftBackspace, backspace}},
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "vt100"}) {
    for (const BackspaceCase& c : cases) {
      SCOPED_TRACE(std::string(term) + " erase " + std::to_string(c.erase) + " \"" +
                   Printable(c.bytes) + "\"");
      KeyDecoder d(term, c.erase);
      EXPECT_EQ(DecodeNow(d, c.bytes), c.keys);
    }
  }
}

TEST(KeyDecoderTerminals, Xterm) {
  ExpectDecodes("xterm-256color", {
      {"\x1b[A", {{0x4800}}},        {"\x1bOA", {{0x4800}}},
      {"\x1b[B", {{0x5000}}},        {"\x1bOB", {{0x5000}}},
      {"\x1b[C", {{0x4D00}}},        {"\x1bOC", {{0x4D00}}},
      {"\x1b[D", {{0x4B00}}},        {"\x1bOD", {{0x4B00}}},
      {"\x1b[1;5D", {{0x7300, kC}}}, {"\x1b[1;5C", {{0x7400, kC}}},
      {"\x1b[1;2A", {{0x4800, kS}}}, {"\x1b[1;5A", {{0x4800, kC}}},
      {"\x1b[1;3B", {{0x5000, kA}}},
      {"\x1b[H", {{0x4700}}},        {"\x1bOH", {{0x4700}}},
      {"\x1b[F", {{0x4F00}}},        {"\x1bOF", {{0x4F00}}},
      {"\x1b[1;5H", {{0x7700, kC}}}, {"\x1b[1;5F", {{0x7500, kC}}},
      {"\x1b[5~", {{0x4900}}},       {"\x1b[6~", {{0x5100}}},
      {"\x1b[5;5~", {{0x8400, kC}}}, {"\x1b[6;5~", {{0x7600, kC}}},
      {"\x1b[2~", {{0x5200}}},       {"\x1b[3~", {{0x5300}}},
      {"\x1b[3;2~", {{0x5300, kS}}}, {"\x1b[3;7~", {{0x5300, kC | kA}}},
      {"\x1b[Z", {{0x0F00, kS}}},
      {"\x1bOP", {{0x3B00}}},        {"\x1bOQ", {{0x3C00}}},
      {"\x1bOR", {{0x3D00}}},        {"\x1bOS", {{0x3E00}}},
      {"\x1b[1;5R", {{0x6000, kC}}}, {"\x1b[1;2S", {{0x5700, kS}}},
      {"\x1b[15~", {{0x3F00}}},      {"\x1b[17~", {{0x4000}}},
      {"\x1b[21~", {{0x4400}}},      {"\x1b[23~", {{0x8500}}},
      {"\x1b[24~", {{0x8600}}},
      {"\x1b[1;2P", {{0x5400, kS}}}, {"\x1b[15;2~", {{0x5800, kS}}},
      {"\x1b[21;2~", {{0x5D00, kS}}}, {"\x1b[23;2~", {{0x8700, kS}}},
      {"\x1b[24;2~", {{0x8800, kS}}},
      {"\x1b[1;5P", {{0x5E00, kC}}}, {"\x1b[21;5~", {{0x6700, kC}}},
      {"\x1b[23;5~", {{0x8900, kC}}}, {"\x1b[24;5~", {{0x8A00, kC}}},
      {"\x1b[1;3P", {{0x6800, kA}}}, {"\x1b[21;3~", {{0x7100, kA}}},
      {"\x1b[23;3~", {{0x8B00, kA}}}, {"\x1b[24;3~", {{0x8C00, kA}}},
      {"\x1b[1;6P", {{0x5E00, kC | kS}}},  // Ctrl outranks Shift
      {"\x1b[1;7P", {{0x6800, kC | kA}}},  // Alt outranks Ctrl
      {"\x1b\x1b[A", {{0x4800, kA}}},      // Esc-prefixed: Alt
      {"\x1b\x1bOP", {{0x6800, kA}}},
      // The keypad in application mode, Num Lock on.
      {"\x1bOp", {{0x5230}}}, {"\x1bOy", {{0x4939}}}, {"\x1bOM", {{0x1C0D}}},
      {"\x1bOk", {{0x4E2B}}}, {"\x1bOm", {{0x4A2D}}}, {"\x1bOj", {{0x372A}}},
      {"\x1bOo", {{0x352F}}}, {"\x1bOn", {{0x532E}}},
      // modifyOtherKeys
      {"\x1b[27;5;105~", {{0x1709, kC}}},
      {"\x1b[27;2;127~", {{0x0E08, kS}}},
  });
}

TEST(KeyDecoderTerminals, ScreenAndTmux) {
  const std::vector<Case> cases = {
      {"\x1b[1~", {{0x4700}}},       {"\x1b[4~", {{0x4F00}}},
      {"\x1b[1;5H", {{0x7700, kC}}}, {"\x1b[1;5F", {{0x7500, kC}}},
      {"\x1bOA", {{0x4800}}},        {"\x1b[A", {{0x4800}}},
      {"\x1bOD", {{0x4B00}}},        {"\x1b[1;5D", {{0x7300, kC}}},
      {"\x1b[2~", {{0x5200}}},       {"\x1b[3~", {{0x5300}}},
      {"\x1b[5~", {{0x4900}}},       {"\x1b[6~", {{0x5100}}},
      {"\x1bOP", {{0x3B00}}},        {"\x1b[15~", {{0x3F00}}},
      {"\x1b[24~", {{0x8600}}},      {"\x1b[15;2~", {{0x5800, kS}}},
      {"\x1b[1;3P", {{0x6800, kA}}}, {"\x1b[24;5~", {{0x8A00, kC}}},
      {"\x1b[Z", {{0x0F00, kS}}},
  };
  ExpectDecodes("screen", cases);
  ExpectDecodes("tmux-256color", cases);
}

TEST(KeyDecoderTerminals, LinuxConsole) {
  ExpectDecodes("linux", {
      {"\x1b[[A", {{0x3B00}}},       {"\x1b[[B", {{0x3C00}}},
      {"\x1b[[C", {{0x3D00}}},       {"\x1b[[D", {{0x3E00}}},
      {"\x1b[[E", {{0x3F00}}},       {"\x1b[17~", {{0x4000}}},
      {"\x1b[21~", {{0x4400}}},      {"\x1b[23~", {{0x8500}}},
      {"\x1b[24~", {{0x8600}}},
      // Shift adds ten to the function key number on the console.
      {"\x1b[25~", {{0x5600, kS}}},  {"\x1b[34~", {{0x5D00, kS}}},
      {"\x1b[1~", {{0x4700}}},       {"\x1b[4~", {{0x4F00}}},
      {"\x1b[A", {{0x4800}}},        {"\x1b[D", {{0x4B00}}},
      {"\x1b[2~", {{0x5200}}},       {"\x1b[3~", {{0x5300}}},
      {"\x1b[5~", {{0x4900}}},       {"\x1b[6~", {{0x5100}}},
      {"\x1b[G", {}},  // keypad 5 without Num Lock: CSI G is no key here
  });
}

TEST(KeyDecoderTerminals, KittyKeyboardProtocol) {
  const std::vector<Case> cases = {
      {"\x1b[97;5u", {{0x1E01, kC}}},
      {"\x1b[27u", {{0x011B}}},
      {"\x1b[13u", {{0x1C0D}}},
      {"\x1b[9u", {{0x0F09}}},
      {"\x1b[9;2u", {{0x0F00, kS}}},
      {"\x1b[127u", {{0x0E08}}},
      {"\x1b[127;2u", {{0x0E08, kS}}},
      {"\x1b[127;5u", {{0x0E08, kS}}},  // Ctrl-Backspace stands for Shift-Backspace
      {"\x1b[13;5u", {{0x1C0A, kC}}},
      // Reported apart from Backspace, Tab and Enter, so the BIOS values.
      {"\x1b[104;5u", {{0x2308, kC}}},
      {"\x1b[105;5u", {{0x1709, kC}}},
      {"\x1b[109;5u", {{0x320D, kC}}},
      {"\x1b[91;5u", {{0x1A1B, kC}}},
      {"\x1b[54;5u", {{0x071E, kC}}},
      {"\x1b[97;3u", {{0x1E00, kA}}},
      {"\x1b[97;6u", {{0x1E01, kC | kS}}},
      {"\x1b[49;3u", {{0x7800, kA}}},
      // With every key reported: the unshifted key and its modifiers.
      {"\x1b[97u", {{0x1E61}}},
      {"\x1b[97;2u", {{0x1E41, kS}}},
      {"\x1b[49;2u", {{0x0221, kS}}},
      {"\x1b[97;65u", {{0x1E41}}},     // Caps Lock
      {"\x1b[97;66u", {{0x1E61, kS}}}, // Caps Lock and Shift
      // Keypad keys as private-use code points.
      {"\x1b[57399u", {{0x5230}}},
      {"\x1b[57408u", {{0x4939}}},
      {"\x1b[57414u", {{0x1C0D}}},
      {"\x1b[57410u", {{0x352F}}},
      {"\x1b[57417u", {{0x4B00}}},
      {"\x1b[57417;5u", {{0x7300, kC}}},
      {"\x1b[57423u", {{0x4700}}},
      // Legacy forms it keeps for the other keys.
      {"\x1b[P", {{0x3B00}}},
      {"\x1b[13~", {{0x3D00}}},
      {"\x1b[1;5P", {{0x5E00, kC}}},
      {"\x1b[1;5D", {{0x7300, kC}}},
      // No PC key: modifier keys alone, F13 and up, media keys; and the
      // sub-parameter forms (release events, alternate keys) never come out wrong.
      {"\x1b[57441u", {}},
      {"\x1b[57376u", {}},
      {"\x1b[57428u", {}},
      {"\x1b[97;1:3u", {}},
      {"\x1b[97:65;2u", {}},
  };
  ExpectDecodes("kitty", cases);
  ExpectDecodes("xterm-256color", cases);
}

// Reports that have no PC key are dropped whole: nothing of them comes out as
// characters, and the key after them is intact.
TEST(KeyDecoderTerminals, ReportsWithoutPcKeysAreDroppedWhole) {
  const std::vector<Case> cases = {
      {"\x1b[<0;3;4M" "a", {{0x1E61}}},   // SGR mouse press
      {"\x1b[<0;13;24m" "a", {{0x1E61}}}, // SGR mouse release
      {"\x1b[M !!" "a", {{0x1E61}}},      // X10 mouse
      {"\x1b[99X" "a", {{0x1E61}}},       // unknown CSI
      {"\x9b" "99X" "a", {{0x1E61}}},     // the same with the C1 introducer
      {"\x1b[I" "\x1b[O" "a", {{0x1E61}}}, // focus in and out
      {"\x1b[200~" "a", {{0x1E61}}},      // bracketed paste start
      {"\x1b[?1;2c" "a", {{0x1E61}}},     // a device attributes answer
      {"\x1b[12;40R" "a", {{0x1E61}}},    // a cursor position report
      {"\x1b[99~" "\x1bOP", {{0x3B00}}},
      {"\x1b[>F" "a", {{0x1E61}}},        // parsed by libtermkey without filling the key in
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "linux"}) ExpectDecodes(term, cases);
}

TEST(KeyDecoderTerminals, UnknownTerminalStillReadsCsiSequences) {
  ExpectDecodes("no-such-terminal", {
      {"\x1b[A", {{0x4800}}},
      {"\x1bOP", {{0x3B00}}},
      {"\x1b[1;5D", {{0x7300, kC}}},
      {"\x1b[97;5u", {{0x1E01, kC}}},
      {"x", {{0x2D78}}},
  });
}

// The terminfo entries the tables above rely on (ncurses-base has all but
// "kitty", which is in ncurses-term).
TEST(KeyDecoderTerminals, TerminfoEntriesArePresent) {
  for (const char* term : {"xterm-256color", "screen", "tmux-256color", "linux", "kitty"}) {
    unibi_term* ut = unibi_from_term(term);
    EXPECT_NE(ut, nullptr) << "no terminfo entry for " << term
                           << " (Debian packages ncurses-base and ncurses-term)";
    if (ut) unibi_destroy(ut);
  }
}

// ---------------------------------------------------------------------------
// Bytes and time

TEST(KeyDecoderTiming, LoneEscIsReleasedAfterTheDelayAndNotBefore) {
  KeyDecoder d("xterm-256color");
  d.Feed("\x1b", 1000);
  EXPECT_FALSE(d.Next(1000));
  EXPECT_EQ(d.PendingTimeoutMs(1000), KeyDecoder::kEscapeDelayMs);
  int64_t almost = 1000 + KeyDecoder::kEscapeDelayMs - 1;
  EXPECT_FALSE(d.Next(almost));
  EXPECT_EQ(d.PendingTimeoutMs(almost), 1);
  std::optional<Key> k = d.Next(1000 + KeyDecoder::kEscapeDelayMs);
  ASSERT_TRUE(k);
  EXPECT_EQ((K{k->value, k->shift}), (K{0x011B}));
  EXPECT_EQ(d.LastKeyBytes(), "\x1b");
  EXPECT_FALSE(d.Next(5000));
  EXPECT_EQ(d.PendingTimeoutMs(5000), -1);
}

TEST(KeyDecoderTiming, EscapeDelayIsShort) {
  EXPECT_GT(KeyDecoder::kEscapeDelayMs, 0);
  EXPECT_LE(KeyDecoder::kEscapeDelayMs, 100);
}

TEST(KeyDecoderTiming, EscThenLetterWithinTheDelayIsAlt) {
  KeyDecoder d("xterm-256color");
  d.Feed("\x1b", 0);
  EXPECT_FALSE(d.Next(10));
  d.Feed("x", 20);
  EXPECT_EQ(DecodeNow(d, "", 20), (std::vector<K>{{0x2D00, kA}}));
  EXPECT_EQ(d.LastKeyBytes(), "\x1bx");
}

TEST(KeyDecoderTiming, EscThenLetterAfterTheDelayIsTwoKeys) {
  KeyDecoder d("xterm-256color");
  d.Feed("\x1b", 0);
  // The event loop was late to ask, but the Esc had waited its time before 'x' came.
  EXPECT_EQ(DecodeNow(d, "x", KeyDecoder::kEscapeDelayMs),
            (std::vector<K>{{0x011B}, {0x2D78}}));
}

TEST(KeyDecoderTiming, EachPieceOfASplitSequenceRestartsTheWait) {
  KeyDecoder d("xterm-256color");
  const int half = KeyDecoder::kEscapeDelayMs / 2 + 1;
  int64_t t = 0;
  for (std::string piece : {"\x1b", "[", "1", ";", "5"}) {
    d.Feed(piece, t);
    t += half;
    EXPECT_FALSE(d.Next(t)) << "after " << Printable(piece);
    EXPECT_GT(d.PendingTimeoutMs(t), 0);
  }
  EXPECT_EQ(DecodeNow(d, "D", t), (std::vector<K>{{0x7300, kC}}));
  EXPECT_EQ(d.LastKeyBytes(), "\x1b[1;5D");
}

TEST(KeyDecoderTiming, UnfinishedSequenceIsReleasedAsKeys) {
  KeyDecoder d("xterm-256color");
  EXPECT_EQ(DecodeNow(d, "\x1bO", 0), std::vector<K>{});
  // Alt-O, as a terminal without the sequence would send it.
  EXPECT_EQ(DecodeNow(d, "", KeyDecoder::kEscapeDelayMs), (std::vector<K>{{0x1800, kA | kS}}));
  EXPECT_EQ(d.PendingTimeoutMs(KeyDecoder::kEscapeDelayMs), -1);
}

TEST(KeyDecoderTiming, Utf8SplitAcrossFeeds) {
  KeyDecoder d("xterm-256color");
  EXPECT_EQ(DecodeNow(d, "\xc3", 0), std::vector<K>{});
  EXPECT_EQ(d.PendingTimeoutMs(0), KeyDecoder::kEscapeDelayMs);
  EXPECT_EQ(DecodeNow(d, "\xa9", 5), (std::vector<K>{{0x0082}}));
  EXPECT_EQ(d.LastKeyBytes(), "\xc3\xa9");

  // A character cut short for good is dropped, not turned into a key.
  d.Feed("\xe2\x96", 100);
  EXPECT_FALSE(d.Next(100 + KeyDecoder::kEscapeDelayMs));
  EXPECT_EQ(d.PendingTimeoutMs(100 + KeyDecoder::kEscapeDelayMs), -1);
}

TEST(KeyDecoderTiming, ByteByByteGivesTheSameKeysAsAllAtOnce) {
  const std::string input =
      "a\x1b[A\x1b[1;5D\x1bOP\x1b[15;2~\xc3\xa9\x1b[97;5u\x1b[<0;3;4M\r\x1b[1;3P\x7f\x1bx\x1b[99X!";
  for (const char* term : {"xterm-256color", "tmux-256color", "linux"}) {
    SCOPED_TRACE(term);
    KeyDecoder whole(term);
    std::vector<K> expected = DecodeNow(whole, input);
    ASSERT_EQ(expected.size(), 12u);
    KeyDecoder split(term);
    std::vector<K> got;
    for (char c : input) {
      std::vector<K> keys = DecodeNow(split, std::string(1, c));
      got.insert(got.end(), keys.begin(), keys.end());
    }
    EXPECT_EQ(got, expected);
  }
}

// ---------------------------------------------------------------------------
// The bytes behind each key

TEST(KeyDecoderBytes, EachUnitCarriesExactlyTheBytesThatMadeIt) {
  KeyDecoder d("xterm-256color");
  d.Feed("a\x1b[A\x1b[99X\x1b[1;5D\x1b[<0;3;4M\x1bOP\xc3\xa9\x1b[200~b", 0);
  struct Unit {
    std::string bytes;
    bool hasKey;
  };
  const std::vector<Unit> expected = {
      {"a", true},        {"\x1b[A", true},       {"\x1b[99X", false},   {"\x1b[1;5D", true},
      {"\x1b[<0;3;4M", false}, {"\x1bOP", true}, {"\xc3\xa9", true},    {"\x1b[200~", false},
      {"b", true},
  };
  for (const Unit& u : expected) {
    SCOPED_TRACE(Printable(u.bytes));
    std::optional<KeyDecoder::Decoded> got = d.NextDecoded(0);
    ASSERT_TRUE(got);
    EXPECT_EQ(Printable(got->bytes), Printable(u.bytes));
    EXPECT_EQ(got->key.has_value(), u.hasKey);
  }
  EXPECT_FALSE(d.NextDecoded(0));
}

// The terminal's answers to a program's requests each come out as one unit
// that is an answer, whatever else they read as; typed keys never are.
TEST(KeyDecoderBytes, TheTerminalsAnswersAreToldApartFromKeys) {
  struct Unit {
    std::string bytes;
    bool answer;
  };
  const std::vector<Unit> units = {
      {"\x1b[12;40R", true},                      // cursor position
      {"\x1b[1;2R", true},                        // the same at row 1, which reads as Shift-F3 too
      {"\x1b[?1;2;1R", true},                     // the extended one
      {"\x1b[0n", true},                          // device status
      {"\x1b[?62;22c", true},                     // primary device attributes
      {"\x1b[>41;390;0c", true},                  // secondary
      {"\x1b[?1049;1$y", true},                   // a mode's state
      {"\x1b[?5u", true},                         // keyboard flags
      {"\x1b[8;24;80t", true},                    // the window's size
      {"\x1b]11;rgb:0000/0000/0000\x1b\\", true},  // a colour
      {"\x1b]10;rgb:ffff/ffff/ffff\x07", true},
      {"\x1bP>|xterm(390)\x1b\\", true},         // the terminal's name
      {"\x1b[21~", false},  {"\x1b[1;2P", false}, {"\x1b[1;5D", false}, {"\x1bOR", false},
      {"\x1b[<0;3;4M", false}, {"\x1b[200~", false}, {"\x1b[I", false}, {"x", false},
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "vt100"}) {
    KeyDecoder d(term);
    std::string all;
    for (const Unit& u : units) all += u.bytes;
    d.Feed(all, 0);
    for (const Unit& u : units) {
      SCOPED_TRACE(std::string(term) + " " + Printable(u.bytes));
      std::optional<KeyDecoder::Decoded> got = d.NextDecoded(0);
      ASSERT_TRUE(got);
      EXPECT_EQ(Printable(got->bytes), Printable(u.bytes));
      EXPECT_EQ(KeyDecoder::IsAnswer(got->bytes), u.answer);
    }
    EXPECT_FALSE(d.NextDecoded(0));
  }
  EXPECT_TRUE(KeyDecoder::IsPositionReportForm("\x1b[1;2R"));
  EXPECT_FALSE(KeyDecoder::IsPositionReportForm("\x1b[2R"));
}

TEST(KeyDecoderTiming, ALoneEscIsReleasedAtOnceOnRequestALongerSequenceWaits) {
  KeyDecoder d("xterm-256color");
  d.Feed("\x1b", 1000);
  d.ReleaseLoneEscape();
  std::optional<KeyDecoder::Decoded> esc = d.NextDecoded(1000);
  ASSERT_TRUE(esc);
  EXPECT_EQ(esc->bytes, "\x1b");
  d.Feed("\x1b[2", 1000);
  d.ReleaseLoneEscape();
  EXPECT_FALSE(d.NextDecoded(1000));
  d.Feed("1~", 1010);
  std::optional<KeyDecoder::Decoded> f10 = d.NextDecoded(1010);
  ASSERT_TRUE(f10 && f10->key);
  EXPECT_EQ(f10->key->value, 0x4400);
}

TEST(KeyDecoderBytes, LastKeyBytesFollowsNext) {
  KeyDecoder d("tmux-256color");
  d.Feed("\x1b[1~\x1b[<0;1;1Mq", 0);
  ASSERT_TRUE(d.Next(0));
  EXPECT_EQ(d.LastKeyBytes(), "\x1b[1~");
  ASSERT_TRUE(d.Next(0));  // the mouse report in between is skipped
  EXPECT_EQ(d.LastKeyBytes(), "q");
}

// CSI sequences that libtermkey would read past what it parsed (numbers it
// never stored, its key table indexed with a whole command word): each is one
// unit that is no key, and the key after it still comes.
struct Misread {
  const char* name;
  std::string bytes;
};
void PrintTo(const Misread& m, std::ostream* os) { *os << m.name; }

class KeyDecoderMisread : public ::testing::TestWithParam<Misread> {};

TEST_P(KeyDecoderMisread, IsOneUnitThatIsNoKey) {
  const std::string& seq = GetParam().bytes;
  for (bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "byte by byte" : "at once");
    KeyDecoder d("xterm-256color");
    const std::string fed = seq + "x";
    if (byteByByte) {
      for (char c : fed) d.Feed(std::string(1, c), 0);
    } else {
      d.Feed(fed, 0);
    }
    std::optional<KeyDecoder::Decoded> u = d.NextDecoded(0);
    ASSERT_TRUE(u);
    EXPECT_EQ(Printable(u->bytes), Printable(seq));
    EXPECT_FALSE(u->key);
    u = d.NextDecoded(0);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->bytes, "x");
    ASSERT_TRUE(u->key);
    EXPECT_EQ(K{u->key->value}, K{0x2D78});
    EXPECT_FALSE(d.NextDecoded(0));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyDecoderMisread,
    ::testing::Values(Misread{"C1CsiUWithoutACodePoint", "\x9bu"},
                      Misread{"CsiUWithoutACodePoint", "\x1b[u"},
                      Misread{"CsiUWithAnEmptyFirstNumber", "\x1b[;5u"},
                      Misread{"TildeWithoutANumber", "\x9b~"},
                      Misread{"PrivateTildeWithoutANumber", "\x1b[?~"},
                      Misread{"ModifiedCharacterWithoutTheCharacter", "\x1b[27;5~"},
                      Misread{"IntermediateBeforeACursorKey", "\x1b[1$A"},
                      Misread{"SpaceBeforeAFunctionKey", "\x9b" "1 P"},
                      Misread{"PrivatePrefixBeforeAKeyLetter", "\x1b[>1F"},
                      Misread{"PrivatePrefixBeforeR", "\x1b[>1;2R"},
                      Misread{"NumberTooLongForALong", "\x1b[9999999999999999999u"},
                      Misread{"SeventeenNumbers", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1A"},
                      Misread{"AfterAnAltEsc", "\x1b\x1b[u"},
                      Misread{"C1CsiAfterAnAltEsc", "\x1b\x9b~"}),
    [](const ::testing::TestParamInfo<Misread>& info) { return std::string(info.param.name); });

// Found by the Hot Key fuzzer: a sequence libtermkey misreads (an
// intermediate byte before a key letter) behind a byte that starts no CSI
// (here DCS, 90h) was handed to it whole, and libtermkey read out of bounds.
TEST(KeyDecoderBytes, AMisreadSequenceBehindAnotherByteNeverReachesLibtermkeyWhole) {
  KeyDecoder d("xterm-256color");
  d.Feed("\x90\x1b", 0);
  d.Feed("[ ", 42);
  d.Feed("A", 84);
  std::string out;
  while (std::optional<KeyDecoder::Decoded> u = d.NextDecoded(84 + 4 * KeyDecoder::kEscapeDelayMs)) {
    out += u->bytes;
    EXPECT_FALSE(u->key && u->bytes.find("[ A") != std::string::npos) << Printable(u->bytes);
  }
  EXPECT_EQ(Printable(out), Printable("\x90\x1b[ A"));
}

TEST(KeyDecoderBytes, A9BhInsideAUtf8CharacterBeginsNoSequence) {
  KeyDecoder d("xterm-256color");
  d.Feed("\xc3\x9bu", 0);  // U+00DB, then u
  std::optional<KeyDecoder::Decoded> u = d.NextDecoded(0);
  ASSERT_TRUE(u);
  EXPECT_EQ(Printable(u->bytes), Printable("\xc3\x9b"));
  u = d.NextDecoded(0);
  ASSERT_TRUE(u && u->key);
  EXPECT_EQ(K{u->key->value}, K{0x1675});
}

// Whatever arrives, and however it is cut, every byte ends up in exactly one
// unit, in order, and nothing is left waiting once time has passed.
TEST(KeyDecoderBytes, RandomInputIsAccountedForByteForByte) {
  const std::string pieces[] = {"\x1b", "[",    "O",    "1",    ";",    "5",  "~", "u",
                                "A",    "P",    "<",    "M",    "\xc3", "\xa9", "\r", "x",
                                ":",    "\x00"s, "\x7f", "\x08", "9",    "\x9b", "X", "[",
                                "$",    " ",    ">",    "?",    "27",   "99999999", ";;;;;;;;"};
  std::mt19937 rng(12345);
  for (const char* term : {"xterm-256color", "linux", "kitty"}) {
    SCOPED_TRACE(term);
    KeyDecoder d(term);
    std::string fed, out;
    int64_t t = 0;
    for (int i = 0; i < 5000; ++i) {
      std::string chunk;
      for (int n = int(rng() % 6) + 1; n > 0; --n) chunk += pieces[rng() % std::size(pieces)];
      fed += chunk;
      t += rng() % (KeyDecoder::kEscapeDelayMs * 2);
      d.Feed(chunk, t);
      while (std::optional<KeyDecoder::Decoded> u = d.NextDecoded(t)) out += u->bytes;
    }
    t += KeyDecoder::kEscapeDelayMs;
    while (std::optional<KeyDecoder::Decoded> u = d.NextDecoded(t)) out += u->bytes;
    EXPECT_EQ(d.PendingTimeoutMs(t), -1);
    EXPECT_TRUE(out == fed) << "bytes lost, added or reordered";
  }
}

TEST(KeyDecoderBytes, AnOverlongSequenceDoesNotStallTheDecoder) {
  KeyDecoder d("xterm-256color");
  std::string junk = "\x1b[" + std::string(1000, '1');
  d.Feed(junk + "\x1bOP", 0);
  std::string out;
  std::vector<K> keys;
  while (std::optional<KeyDecoder::Decoded> u = d.NextDecoded(KeyDecoder::kEscapeDelayMs)) {
    out += u->bytes;
    if (u->key) keys.push_back({u->key->value, u->key->shift});
  }
  EXPECT_TRUE(out == junk + "\x1bOP");
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), (K{0x3B00}));
}

}  // namespace
}  // namespace qv::platform
