// The help page editor: the rows of a page edited one after another in a box
// that stays centred, ended by the keys that hand the page to AlterHelp.
#include <algorithm>

#include "help/help.h"
#include "screen/screen.h"

namespace qv::help {

using screen::S;

namespace {

constexpr int kEscExit = 99;
constexpr int kAppendExit = 'A', kInsertExit = 'I', kReplaceExit = 'R';
constexpr int kUpExit = -1;
// Rows below n - 3 are text fields: the last two rows (the widener and the
// end mark) are never edited.
constexpr int kRowsAfterText = 3;

bool Ends(int code) {
  return code == kEscExit || code == kAppendExit || code == kInsertExit || code == kReplaceExit;
}

// The box is placed and checked as MenuBox does, without MenuPosition.
bool Placed(int W, int n, int& x, int& y) {
  x = (80 - W) / 2;
  y = (24 - n) / 2;
  if (y > 24 || y < 0 || x > 79 || x < 0) {
    platform::M().StdoutText("range error");
    return false;
  }
  screen::CheckVideoMode();
  if (y + n + 2 > platform::kRows || x + W + 1 > platform::kCols) {
    platform::M().StdoutText("menu won't fit");
    return false;
  }
  return true;
}

}  // namespace

bool HelpPageEditor(const std::string& title, std::vector<std::string>& page, int n) {
  n = std::min(n, int(page.size()));
  int W = int(title.size()) + 4;
  for (int i = 0; i < n; ++i) W = std::max(W, int(page[size_t(i)].size()) + 5);
  int x = 0, y = 0;
  if (n < 1 || !Placed(W, n, x, y)) return false;

  screen::SaveAndClearRect(x, x + W + 1, y, y + n + 2, S.ScreenSaveArea, 1);
  screen::DrawFrame(x, y, x + W, y + n + 1);
  screen::DrawMenuText(title, W, page, {}, x + 1, y + 1, n);

  // A field never holds more than a page row.
  const int fieldLength = std::min(W - 2, int(kPageWidth));
  S.EditExitCode = 0;
  int i = 1;
  while (i < n && !Ends(S.EditExitCode)) {
    screen::NormalCursor();
    screen::SetCursorPos(x + 2, y + 1 + i);
    std::string& row = page[size_t(i)];
    row = screen::EditLine(fieldLength, "all", row.substr(0, size_t(fieldLength))).substr(0, kPageWidth);
    if (S.EditExitCode == kUpExit && i > 0) {
      --i;
      if (i == 0) screen::Beep();
    } else if (S.EditExitCode != kUpExit && i < n - kRowsAfterText) {
      ++i;
    }
  }
  screen::RestoreRect(x, x + W + 1, y, y + n + 2, S.ScreenSaveArea);

  if (&page != &H.HelpPage) H.HelpPage = page;
  bool went = false;
  switch (S.EditExitCode) {
    case kAppendExit: went = AlterHelp(AlterKind::Append); break;
    case kInsertExit: went = AlterHelp(AlterKind::Insert); break;
    case kReplaceExit: went = AlterHelp(AlterKind::Replace); break;
    default: break;  // Esc: the edited page is dropped
  }
  S.EditExitCode = 0;
  return went;
}

}  // namespace qv::help
