// The line reader of every text file (Configure, Help File, index). Apart from
// the loader so that the help system can use it without the dialogs.
#include "files/files.h"

#include <algorithm>

namespace qv::files {

std::string_view ReadLineView(platform::DosFile& file, std::string& spill) {
  std::string_view part = file.BufferedLine();
  // A line whole in the buffer whose only carriage return ends it is itself the answer.
  if (!part.empty() && part.back() == '\n') {
    std::string_view line = part.substr(0, part.size() - 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() <= kMaxLineLength && line.find('\r') == std::string_view::npos) {
      file.Consume(part.size());
      return line;
    }
  }
  // Otherwise a buffer at a time, as long as the line goes on.
  spill.clear();
  for (; !part.empty(); part = file.BufferedLine()) {
    file.Consume(part.size());
    const bool end = part.back() == '\n';
    if (end) part.remove_suffix(1);
    AppendLinePart(spill, part);
    if (end) break;
  }
  return spill;
}

void AppendLinePart(std::string& line, std::string_view part) {
  // Carriage returns are dropped wherever they stand; the rest is kept up to the capacity.
  while (!part.empty() && line.size() < kMaxLineLength) {
    const size_t cr = part.find('\r');
    line.append(part.substr(0, std::min(cr, kMaxLineLength - line.size())));
    if (cr == std::string_view::npos) break;
    part.remove_prefix(cr + 1);
  }
}

std::string ReadLine(platform::DosFile& file) {
  std::string spill;
  return std::string(ReadLineView(file, spill));
}

}  // namespace qv::files
