// The small standard boxes (notice, question, printer warning, status box)
// and the string helpers.
#include <algorithm>

#include "screen/screen.h"

namespace qv::screen {

namespace {

constexpr size_t kStringCapacity = 79;
constexpr int kStatusTop = 12, kStatusBottom = 14;
constexpr int kStatusFore = 15, kStatusBack = 4;  // white on red
constexpr int kLongestStatusText = 78;            // the frame then spans the whole width

std::string Capped(std::string s) {
  if (s.size() > kStringCapacity) s.resize(kStringCapacity);
  return s;
}

// The status box's columns for a text of length L. Centred; a text of 78
// characters would put the right frame past column 79, so the box is kept
// on the screen instead.
struct StatusColumns {
  int left, right;
};
StatusColumns StatusBoxColumns(int length) {
  const int L = std::min(length, kLongestStatusText);
  const int left = std::min((80 - L) / 2, platform::kCols - 2 - L);
  return {left, left + L + 1};
}

bool PrinterReady(uint8_t status) {
  using namespace platform::printer;
  return (status & (kTimeOut | kIoError | kOutOfPaper)) == 0 && (status & kReady) == kReady;
}

}  // namespace

void Notice(const std::string& message) {
  MenuBox(message, {"<C> Continue"}, {}, "c", 1, -1, -1, kFrameRestore);
  S.HelpRequested = false;
}

std::string PathMessage(const std::string& before, const std::string& path, const std::string& after) {
  const int room = kWidestBox - 4 - int(before.size() + after.size()) - 2;
  return before + "[" + TailToFit(path, room) + "]" + after;
}

bool Question(const std::string& message) {
  S.HelpRequested = false;
  return MenuBox(message, {"<C> Continue", "<A> Abort"}, {}, "ca", 2, -1, -1, kFrameRestore) == 0;
}

int CheckPrinterReady() {
  if (PrinterReady(platform::M().PrinterStatus())) return 1;
  PrinterWarning();
  return 0;
}

// With what the machine knows of the cause, so that the user can mend it;
// a long one keeps its end, where the advice is.
void PrinterWarning() {
  Beep();
  const std::string why = platform::M().PrinterProblem();
  std::vector<std::string> rows{"Printer Not ready."};
  if (!why.empty()) rows.push_back(TailToFit(why, kWidestBox - 5));
  rows.push_back("press <RETURN> to continue.");
  MenuBox(" Warning ", rows, {}, std::string(rows.size(), 'c'), int(rows.size()), -1, -1, kFrameRestore);
}

void ShowStatusBox(const std::string& text) {
  const StatusColumns c = StatusBoxColumns(int(text.size()));
  SaveAndClearRect(c.left, c.right + 1, kStatusTop, kStatusBottom + 1, S.ScreenSaveArea, 1);
  DrawFrame(c.left, kStatusTop, c.right, kStatusBottom);
  PutText(c.left + 1, kStatusTop + 1, text.substr(0, size_t(c.right - c.left - 1)), kStatusFore,
          kStatusBack);
  S.StatusBoxShown = true;
  // The box says the program is busy (loading, saving, searching): it must
  // show before the work starts, not at the next key.
  platform::M().Flush();
}

void HideStatusBox(const std::string& text) {
  if (!S.StatusBoxShown) return;
  const StatusColumns c = StatusBoxColumns(int(text.size()));
  RestoreRect(c.left, c.right + 1, kStatusTop, kStatusBottom + 1, S.ScreenSaveArea);
  S.StatusBoxShown = false;
}

std::string TailToFit(const std::string& text, int width) {
  static constexpr std::string_view kCut = "...";
  if (int(text.size()) <= width) return text;
  if (width <= int(kCut.size())) return std::string(kCut.substr(0, size_t(std::max(width, 0))));
  return std::string(kCut) + text.substr(text.size() - size_t(width - int(kCut.size())));
}

std::string StrLeft(const std::string& s, int n) {
  if (int(s.size()) <= n) return Capped(s);
  return Capped(s.substr(0, size_t(std::max(n, 0))));
}

std::string StrRight(const std::string& s, int n) {
  if (int(s.size()) <= n) return Capped(s);
  return Capped(s.substr(s.size() - size_t(std::max(n, 0))));
}

std::string StrMid(const std::string& s, int p, int k) {
  const int from = std::max(p, 1);
  if (int(s.size()) < from + k) return Capped(s);
  std::string rest = s.substr(size_t(from - 1));
  if (k > 0) rest.resize(size_t(k));
  return Capped(rest);
}

}  // namespace qv::screen
