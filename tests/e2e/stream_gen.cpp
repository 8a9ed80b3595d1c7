// Writes a random byte stream of the kind programs write to a terminal, for
// the differential test of the resident host (tests/e2e/differential.sh):
// printable runs, wide and combining glyphs, emoji sequences, SGR, erases,
// insert and delete, scroll regions, origin mode, wrap off, character sets
// with SO/SI, the alternate and reverse screens, tabs, cursor save and
// restore. The stream is cut at random byte offsets (inside sequences and
// characters too) into part_0 .. part_{N-1} of OUTDIR, a pop-up going
// between each two. The same seed gives the same files on every machine:
// the generator's own arithmetic, not the library's distributions.
//
// Usage: qvr_stream_gen SEED OUTDIR [KIND,...]  (prints the number of parts)
// KINDs given are left out of the stream: text wide combined narrow emoji
// sgr rgb move erase insdel region wrapoff charset screen tabs saverestore
// cursor.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <algorithm>

namespace {

class Rng {
 public:
  explicit Rng(uint32_t seed) : mt_(seed) {}
  // 0 .. n-1.
  int Below(int n) { return int(mt_() % uint32_t(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(int n) { return Below(n) == 0; }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(int(N))]; }

 private:
  std::mt19937 mt_;
};

constexpr int kCols = 80, kRows = 25;

// Glyphs a terminal shows with one, two or no columns, and sequences of them.
const char* const kWide[] = {"中", "文", "😀", "가", "ｱ"};
const char* const kCombined[] = {
    "e\xcc\x81",           // e + combining acute
    "\xe0\xb8\x81\xe0\xb8\xb1",  // Thai ko kai + mai han-akat
    "a\xe2\x80\x8b",       // a + zero-width space
    "\xe2\x9d\xa4\xef\xb8\x8f",  // heart + emoji presentation selector
    "o\xcc\x88\xcc\xa3",   // o + two marks
};
const char* const kEmojiSequences[] = {
    "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",  // family (joined)
    "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",  // thumbs up + skin tone
};
const char* const kNarrow[] = {"é", "ß", "Ω", "€", "→", "·"};

std::string Csi(const std::string& body) { return "\x1b[" + body; }

class Stream {
 public:
  Stream(uint32_t seed, std::string without) : rng_(seed), without_("," + without + ",") {}

  std::string Make() {
    const int pieces = rng_.Between(20, 90);
    for (int i = 0; i < pieces; ++i) Piece();
    return out_;
  }

 private:
  void Text() {
    const int n = rng_.Between(1, rng_.OneIn(4) ? 120 : 20);
    for (int i = 0; i < n; ++i) {
      // Letters the line-drawing set maps (j..x) show whether a set is in force.
      const char* letters = "abcdjklmnqtuvwxABCZ0123 .-";
      out_ += letters[rng_.Below(26)];
    }
  }

  void Sgr() {
    static const char* const kAttrs[] = {"0", "1", "2", "3", "4", "5", "7", "8", "9", "22", "23", "24",
                                         "25", "27", "28", "29", "31", "42", "39", "49", "93", "104"};
    std::string body;
    const int n = rng_.Between(0, 3);
    for (int i = 0; i < n; ++i) {
      if (i) body += ';';
      const int kind = rng_.Below(8);
      // Palette colours past the first sixteen: a terminal may keep the form
      // of the sequence (SGR 31 and 38;5;1 apart), which the screen does not.
      if (kind == 0) body += "38;5;" + std::to_string(rng_.Between(16, 255));
      else if (kind == 1) body += "48;5;" + std::to_string(rng_.Between(16, 255));
      else if (kind == 2 && !Left("rgb")) body += "38;2;" + std::to_string(rng_.Below(256)) + ";10;200";
      else if (kind == 2) body += "39";
      else body += rng_.Pick(kAttrs);
    }
    out_ += Csi(body + "m");
  }

  void Move() {
    switch (rng_.Below(10)) {
      case 0: out_ += Csi(std::to_string(rng_.Between(1, kRows)) + ";" + std::to_string(rng_.Between(1, kCols)) + "H"); break;
      case 1: out_ += Csi(std::to_string(rng_.Between(1, 10)) + rng_.Pick({"A", "B", "C", "D"})); break;
      case 2: out_ += Csi(std::to_string(rng_.Between(1, kCols)) + "G"); break;
      case 3: out_ += Csi(std::to_string(rng_.Between(1, kRows)) + "d"); break;
      case 4: out_ += "\r"; break;
      case 5: out_ += "\n"; break;
      case 6: out_ += "\b"; break;
      // The last columns, where a glyph leaves a wrap pending.
      case 7: out_ += Csi(std::to_string(rng_.Between(1, kRows)) + ";" + std::to_string(rng_.Between(kCols - 3, kCols)) + "H"); break;
      case 8: out_ += "\r\n"; break;
      default: out_ += Csi("H"); break;
    }
  }

  void Erase() {
    switch (rng_.Below(5)) {
      case 0: out_ += Csi(rng_.Pick({"K", "0K", "1K", "2K"})); break;
      case 1: out_ += Csi(rng_.Pick({"J", "1J", "2J"})); break;
      default: out_ += Csi(std::to_string(rng_.Between(1, 12)) + "X"); break;
    }
  }

  void InsertDelete() {
    static const char* const kFinals[] = {"@", "P", "L", "M", "S", "T"};
    switch (rng_.Below(4)) {
      case 0: out_ += Csi(rng_.OneIn(2) ? "4h" : "4l"); break;
      default: out_ += Csi(std::to_string(rng_.Between(1, 4)) + rng_.Pick(kFinals)); break;
    }
  }

  const char* Region() {
    switch (rng_.Below(5)) {
      case 0: out_ += Csi("r"); break;
      case 1: {
        // Terminals differ on where a region set in origin mode puts the cursor.
        const int top = rng_.Between(1, kRows - 2), bottom = rng_.Between(top + 1, kRows);
        out_ += Csi("?6l") + Csi(std::to_string(top) + ";" + std::to_string(bottom) + "r");
        break;
      }
      case 2: out_ += rng_.OneIn(2) ? "\x1b" "D" : "\x1b" "M"; break;
      case 3: out_ += Csi(rng_.OneIn(2) ? "?6h" : "?6l"); break;
      default: out_ += Csi(rng_.OneIn(2) ? "?7l" : "?7h"); return "wrapoff";
    }
    return "region";
  }

  void Charset() {
    static const char* const kSets[] = {"\x1b(0", "\x1b(B", "\x1b)0", "\x1b)B", "\x0e", "\x0f", "\x0e", "\x0f"};
    out_ += rng_.Pick(kSets);
  }

  void Screen() {
    static const char* const kModes[] = {"?1049h", "?1049l", "?5h", "?5l", "?25l", "?25h", "?1047h", "?1047l"};
    out_ += Csi(rng_.Pick(kModes));
  }

  void Tabs() {
    switch (rng_.Below(5)) {
      case 0: out_ += "\x1bH"; break;
      case 1: out_ += Csi(rng_.OneIn(2) ? "g" : "3g"); break;
      // (Not CHT and CBT, which tmux does not carry out.)
      default: out_ += "\t"; break;
    }
  }

  void SaveRestore() {
    static const char* const kForms[] = {"\x1b" "7", "\x1b" "8", "\x1b[s", "\x1b[u"};
    out_ += rng_.Pick(kForms);
  }

  void Cursor() { out_ += Csi(std::to_string(rng_.Between(0, 6)) + " q"); }

  bool Left(const char* kind) const { return without_.find("," + std::string(kind) + ",") != std::string::npos; }

  // A piece of a kind not left out (the draw is made either way, so a
  // stream without a kind is the same stream less its pieces).
  void Piece() {
    const int kind = rng_.Below(34);
    std::string piece;
    std::swap(piece, out_);
    const char* name = Draw(kind);
    if (Left(name)) {
      std::swap(piece, out_);
    } else {
      out_ = piece + out_;
    }
  }

  const char* Draw(int kind) {
    if (kind < 8) return Text(), "text";
    if (kind < 10) return out_ += rng_.Pick(kWide), "wide";
    if (kind < 12) return out_ += rng_.Pick(kCombined), "combined";
    if (kind < 13) return out_ += rng_.Pick(kNarrow), "narrow";
    if (kind < 14) return out_ += rng_.Pick(kEmojiSequences), "emoji";
    if (kind < 18) return Sgr(), "sgr";
    if (kind < 22) return Move(), "move";
    if (kind < 24) return Erase(), "erase";
    if (kind < 26) return InsertDelete(), "insdel";
    if (kind < 28) return Region();
    if (kind < 30) return Charset(), "charset";
    if (kind < 31) return Screen(), "screen";
    if (kind < 32) return Tabs(), "tabs";
    if (kind < 33) return SaveRestore(), "saverestore";
    return Cursor(), "cursor";
  }

  Rng rng_;
  std::string without_;
  std::string out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s SEED OUTDIR [KIND,...]\n", argv[0]);
    return 2;
  }
  const auto seed = uint32_t(std::strtoul(argv[1], nullptr, 10));
  const std::string dir = argv[2];
  const std::string stream = Stream(seed, argc == 4 ? argv[3] : "").Make();
  // One to four pop-ups, at byte offsets anywhere in the stream.
  Rng cuts(seed ^ 0x9e3779b9u);
  const int popups = cuts.Between(1, 4);
  std::vector<size_t> at;
  for (int i = 0; i < popups - 1; ++i) at.push_back(size_t(cuts.Below(int(stream.size()) + 1)));
  std::sort(at.begin(), at.end());
  at.push_back(stream.size());
  size_t from = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    std::ofstream(dir + "/part_" + std::to_string(i), std::ios::binary) << stream.substr(from, at[i] - from);
    from = at[i];
  }
  std::printf("%zu\n", at.size());
  return 0;
}
