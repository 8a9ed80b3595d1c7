// Line output to text files. On its own so that programs that never write a
// file do not need the file services linked in.
#include "screen/screen.h"

namespace qv::screen {

// The file is open in text mode, so the line feed reaches the disk as CR LF.
void WriteLine(platform::DosFile& file, const std::string& text) { file.Write(text + "\n"); }

}  // namespace qv::screen
