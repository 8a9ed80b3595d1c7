// The line reader of every text file (Configure, Help File, index). Apart from
// the loader so that the help system can use it without the dialogs.
#include "files/files.h"

namespace qv::files {

std::string ReadLine(platform::DosFile& file) {
  std::string line;
  while (std::optional<uint8_t> c = file.ReadChar()) {
    if (*c == '\n') break;
    if (*c == '\r') continue;
    if (line.size() < kMaxLineLength) line += char(*c);
  }
  return line;
}

}  // namespace qv::files
