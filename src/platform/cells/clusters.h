// Clusters and line-drawing glyphs in a cell's one code point, and the
// cell's glyph as UTF-8: how the screen underneath keeps what it is written
// and the renderer draws it again. Internal to platform/.
#pragma once

#include <cstddef>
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

}  // namespace qv::platform
