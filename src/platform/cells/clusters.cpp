#include "platform/cells/clusters.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/cells/cp437.h"

namespace qv::platform {

namespace {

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

}  // namespace qv::platform
