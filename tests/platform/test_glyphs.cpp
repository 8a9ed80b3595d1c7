// Glyphs for terminals whose locale is not UTF-8: frames in the terminal's
// line-drawing set, the locale's own letters, plain stand-ins for the rest,
// and never a UTF-8 byte.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/glyphs.h"

namespace qv::platform {
namespace {

// vt100's line-drawing set: the letters stand for themselves.
constexpr const char* kVt100Acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
// Shift Out and Shift In: the first switches the terminal into its line-drawing set, the second
// back to text.
constexpr const char* kSmacs = "\x0e";
constexpr const char* kRmacs = "\x0f";

// Leave closes a shift still open after the last character; without it, text ending in a frame
// would lack the final \x0f. The writer comes by reference, so what it remembers carries over to
// the next call.
std::string Write(GlyphWriter& w, std::u32string_view text) {
  std::string out;
  for (char32_t c : text) w.Put(out, c);
  w.Leave(out);
  return out;
}

struct GlyphCase {
  const char* name;
  const char* codeset;
  std::u32string text;
  std::string bytes;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name.
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class GlyphWriterTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphWriterTest, WritesTheBytesTheTerminalShows) {
  const GlyphCase& c = GetParam();
  GlyphWriter w(c.codeset, kVt100Acsc, kSmacs, kRmacs);
  EXPECT_EQ(Write(w, c.text), c.bytes);
}

// Double frames share the single-line letters: ╔══╗ becomes l, q, q, k between one \x0e and one
// \x0f.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphWriterTest,
    ::testing::Values(
        GlyphCase{"Utf8FrameStaysUtf8", "UTF-8", U"╔═╗", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
        GlyphCase{"Latin1DoubleFrameInOneShiftOfTheLineSet", "ISO-8859-1", U"╔══╗", "\x0elqqk\x0f"},
        GlyphCase{"Latin1TextBetweenFramesLeavesTheLineSet", "ISO-8859-1", U"║ ab ║",
                  "\x0ex\x0f ab \x0ex\x0f"},
        GlyphCase{"Latin1LettersAsTheirOwnBytes", "ISO-8859-1", U"café £", "caf\xe9 \xa3"},
        GlyphCase{"Latin1MarkersAsPlainStandIns", "ISO-8859-1", U"(☻) ► ◄ ☺", "(o) > < o"},
        GlyphCase{"AsciiHasNoLatin1Letters", "ANSI_X3.4-1968", U"é", "?"},
        GlyphCase{"AsciiSingleFrameToo", "ANSI_X3.4-1968", U"┌─┐└┘", "\x0elqkmj\x0f"},
        GlyphCase{"ShadeInTheLineSetBlockWithout", "ISO-8859-1", U"▒█", "\x0e" "a\x0f#"}),
    [](const ::testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.name); });

TEST(GlyphWriter, TheLineSetIsMadeReadyBeforeItsFirstUseAndAfterForget) {
  GlyphWriter w("ISO-8859-1", kVt100Acsc, kSmacs, kRmacs, "\x1b(B\x1b)0");
  // The preparing string appears once although the set is entered twice. The literal is split
  // before "a" because a hex escape would swallow it as another digit.
  EXPECT_EQ(Write(w, U"═a═"), "\x1b(B\x1b)0\x0eq\x0f" "a\x0eq\x0f");
  w.Forget();
  EXPECT_EQ(Write(w, U"═"), "\x1b(B\x1b)0\x0eq\x0f");
}

TEST(GlyphWriter, WithoutALineDrawingSetFramesArePlainAscii) {
  GlyphWriter w("ISO-8859-1", "", "", "");
  EXPECT_EQ(Write(w, U"╔═╗║╚╝┼"), "+-+|+++");
}

TEST(GlyphWriter, NoByteOfANonUtf8WriterIsPartOfUtf8) {
  GlyphWriter w("ANSI_X3.4-1968", kVt100Acsc, kSmacs, kRmacs);
  std::string out;
  // The range takes in Latin-1 letters, box drawing and block elements, but ends before ☺
  // (U+263A).
  for (char32_t c = 1; c < 0x2600; ++c) w.Put(out, c);
  w.Leave(out);
  // Unsigned matters: where char is signed, bytes from 0x80 up would be negative and pass.
  for (unsigned char b : out) ASSERT_LT(b, 0x80) << "byte " << int(b);
}

}  // namespace
}  // namespace qv::platform
