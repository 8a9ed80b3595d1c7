#include "platform/platform.h"

#include <cstdlib>
#include <cstdio>

#include "platform/child.h"

namespace qv::platform {

namespace {
Machine* installed = nullptr;
}

Machine& M() {
  if (!installed) {
    std::fputs("qvr: no machine installed\n", stderr);
    std::abort();
  }
  return *installed;
}

void Install(Machine* machine) { installed = machine; }

std::string Machine::CommandProcessor() { return InteractiveShell().front(); }

void ConsoleWrite(std::string_view text, int fore, int back) {
  Machine& m = M();
  TextScreen& s = m.Screen();
  int col = m.CursorColumn();
  int row = m.CursorRow();
  const uint8_t attr = uint8_t(fore + 16 * back);
  for (unsigned char c : text) {
    s.Put(row * kCols + col, c, attr);
    if (++col >= kCols) {
      col = 0;
      if (row < kRows - 1) ++row;
    }
  }
  m.SetCursorPos(col, row);
  // Console text shows as it is written, as teletype output does: the
  // loader's progress comes between the steps of a load.
  m.Flush();
}

}  // namespace qv::platform
