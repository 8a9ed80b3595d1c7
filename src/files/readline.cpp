// The line reader of every text file (Configure, Help File, index). Apart from
// the loader so that the help system can use it without the dialogs.
#include "files/files.h"

#include <algorithm>

namespace qv::files {

std::string ReadLine(platform::DosFile& file) {
  std::string line;
  // A buffer at a time: a Help File of many megabytes is read line by line
  // when it is indexed.
  for (std::string_view part = file.BufferedLine(); !part.empty(); part = file.BufferedLine()) {
    file.Consume(part.size());
    const bool end = part.back() == '\n';
    if (end) part.remove_suffix(1);
    // Carriage returns are dropped wherever they stand; the rest is kept up to the capacity.
    while (!part.empty()) {
      const size_t cr = part.find('\r');
      line.append(part.substr(0, std::min(cr, size_t(kMaxLineLength) - line.size())));
      if (cr == std::string_view::npos) break;
      part.remove_prefix(cr + 1);
    }
    if (end) break;
  }
  return line;
}

}  // namespace qv::files
