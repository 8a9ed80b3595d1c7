// The screen underneath on arbitrary program output, cut into writes at
// arbitrary places: it never crashes or hangs (libvterm 0.1.4 did on some
// sequences), and plain text put into the cells directly leaves exactly the
// screen libvterm putting every glyph itself leaves.
#include <string>

#include "fuzz_support.h"
#include "platform/host/vterm_screen.h"

using qv::platform::CursorView;
using qv::platform::Grid;
using qv::platform::VtermScreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the size of the writes, the second the screen's.
  const size_t piece = 1 + data[0] * 7;
  const int cols = 8 + data[1] % 120, rows = 2 + (data[1] >> 3) % 40;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
  VtermScreen direct(cols, rows), reference(cols, rows);
  reference.PutPlainTextItself(false);
  for (size_t at = 0; at < input.size(); at += piece) {
    direct.Write(input.substr(at, piece));
    reference.Write(input.substr(at, piece));
  }
  Grid a, b;
  direct.Fill(a);
  reference.Fill(b);
  if (a.cells != b.cells) qv::fuzz::Fail("plain text put directly left other cells than libvterm putting it");
  const CursorView ca = direct.Cursor(), cb = reference.Cursor();
  if (ca.col != cb.col || ca.row != cb.row) qv::fuzz::Fail("plain text put directly left the cursor elsewhere");
  return 0;
}
