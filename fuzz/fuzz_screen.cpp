// The screen underneath and the resident host's output scanner on arbitrary
// program output, cut into writes at arbitrary places: neither crashes or
// hangs (libvterm 0.1.4 did on some sequences), plain text, pen changes and
// line ends followed directly leave exactly the screen (and the pen, the
// saved cursor, the answers) libvterm doing all of it leaves, and the
// scanner never says a sequence ends past the bytes it had.
#include <string>

#include "fuzz_support.h"
#include "platform/host/output_scanner.h"
#include "platform/host/vterm_screen.h"

using qv::platform::CursorView;
using qv::platform::Grid;
using qv::platform::OutputScanner;
using qv::platform::VtermScreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the size of the writes, the second the screen's.
  const size_t piece = 1 + data[0] * 7;
  const int cols = 8 + data[1] % 120, rows = 2 + (data[1] >> 3) % 40;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
  VtermScreen direct(cols, rows), reference(cols, rows);
  reference.PutPlainTextItself(false);
  OutputScanner scanner;
  for (size_t at = 0; at < input.size(); at += piece) {
    const std::string_view bytes = input.substr(at, piece);
    direct.Write(bytes);
    reference.Write(bytes);
    if (scanner.Scan(bytes) > bytes.size()) qv::fuzz::Fail("the scanner ended a sequence past its bytes");
  }
  if (scanner.OwnBytes().size() > 4096 || scanner.RestoreBytes().size() > 4096) {
    qv::fuzz::Fail("the scanner's mode bytes grew without bound");
  }
  Grid a, b;
  direct.Fill(a);
  reference.Fill(b);
  if (a.cells != b.cells) qv::fuzz::Fail("plain text put directly left other cells than libvterm putting it");
  const CursorView ca = direct.Cursor(), cb = reference.Cursor();
  if (ca.col != cb.col || ca.row != cb.row) qv::fuzz::Fail("plain text put directly left the cursor elsewhere");
  if (direct.Pen() != reference.Pen()) qv::fuzz::Fail("text, pen changes and line ends followed directly left another pen");
  if (direct.WrapPending() != reference.WrapPending()) qv::fuzz::Fail("a wrap waits in one screen and not the other");
  const auto sa = direct.Saved(), sb = reference.Saved();
  if (sa.has_value() != sb.has_value() || (sa && (sa->col != sb->col || sa->row != sb->row || sa->pen != sb->pen))) {
    qv::fuzz::Fail("the saved cursors differ");
  }
  if (direct.TakeToChild() != reference.TakeToChild()) qv::fuzz::Fail("the program was answered otherwise");
  return 0;
}
