#include "platform/terminal/terminal_machine.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/cells/cp437.h"
#include "platform/terminal/glyphs.h"
#include "platform/terminal/restore.h"

namespace qv::platform {

namespace {

constexpr int kVideoText80 = 3;
constexpr int kVideoNone = 0xFF;

struct Size {
  int cols = kCols, rows = kRows;
};
Size SizeOf(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return Size{};
  return Size{ws.ws_col, ws.ws_row};
}

TermCaps CapsFor(const TerminalMachine::Options& o) {
  if (o.caps) return *o.caps;
  TermCaps caps;
  return TermCaps::Load(o.term.c_str(), caps) ? caps : TermCaps::Ansi();
}

// What the terminal sends for Backspace, as its erase character says (the
// terminal sets it up so, and stty shows it); DEL where nothing is known.
uint8_t BackspaceByteOf(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return KeyDecoder::kDel;
  return uint8_t(t.c_cc[VERASE]);
}

termios RawMode(termios t) {
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// System text is code page 437; the terminal after the program speaks its
// locale's character set (plain text: no line-drawing set on the main screen).
std::string Cp437ToTerminal(std::string_view text, const std::string& codeset) {
  GlyphWriter glyphs(codeset, "", "", "");
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      glyphs.Put(out, Cp437ToUnicode(c));
    }
  }
  return out;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(size_t(n));
  }
}

}  // namespace

TerminalMachine::TerminalMachine(Options options)
    : options_(std::move(options)),
      renderer_(CapsFor(options_)),
      decoder_(options_.term.empty() ? nullptr : options_.term.c_str(),
               BackspaceByteOf(options_.inFd)),
      termCols_(SizeOf(options_.outFd).cols),
      termRows_(SizeOf(options_.outFd).rows),
      at_(CentreOf(termCols_, termRows_)),
      under_(std::min(termCols_, kCols), std::min(termRows_, kRows)),
      printer_(Printer::FromEnvironment()) {
  tcgetattr(options_.inFd, &saved_);
  under_.OnDamage([this](int c, int r, int w, int h) { ClearOverlay(c, r, w, h); });
  // Bells come from a command's output, parsed on a thread of its own: the
  // reader rings them (TakeNews), so the terminal is written from one thread.
  under_.OnBell([this] { ++bellsOwed_; });
  ArmRestore(options_.outFd, saved_, renderer_.Caps().RestoreString());
  TakeOver();
}

TerminalMachine::~TerminalMachine() {
  child_.reset();
  if (newsFd_ >= 0) close(newsFd_);
  // After the resident host the shell's screen is the terminal's own.
  std::string kept = hosted_ ? std::string() : KeptScreen();
  DisarmRestore();
  // What the program leaves showing (a kept box, a command's output) stays on
  // the terminal after it, as it would on a screen the program did not own.
  Send(kept);
}

std::string TerminalMachine::KeptScreen() {
  bool overlay = false;
  for (const Cell& c : model_.cells) overlay = overlay || !c.clear;
  if (!overlay && !underWritten_) return {};
  under_.Fill(underGrid_);
  at_ = Place();
  Compose(model_, at_, UnderOnTerminal(), frame_);
  return renderer_.AsLines(frame_);
}

void TerminalMachine::TakeOver() {
  termios raw = RawMode(saved_);
  tcsetattr(options_.inFd, TCSADRAIN, &raw);
  const TermCaps& c = renderer_.Caps();
  Send(c.enterCa + c.keypadOn + c.modifiersOn + c.resetAttrs + c.clearScreen);
  renderer_.Invalidate();
  RearmRestore();
}

void TerminalMachine::Send(std::string_view bytes) { WriteAll(options_.outFd, bytes); }

void TerminalMachine::Flush() {
  // Nothing of the model shows while the resident host only relays.
  if (hosting_ && !holding_) return;
  CursorView cursor;
  {
    // A command's output may be being parsed: the frame shows the model
    // between two of the parse's steps.
    std::lock_guard<std::mutex> lock(underMu_);
    if (under_.Generation() != underFilled_) {
      under_.Fill(underGrid_);
      underFilled_ = under_.Generation();
    }
    at_ = Place();
    Compose(model_, at_, UnderOnTerminal(), frame_);
    // During a command the cursor is the command's; in a pop-up the menus'.
    if (child_ && !hosting_) {
      cursor = under_.Cursor();
      cursor.col += UnderAt().col;
      cursor.row += UnderAt().row;
    } else {
      cursor = ModelCursor(col_, row_, shape_, at_);
    }
  }
  Send(renderer_.Render(frame_, cursor));
}

Placement TerminalMachine::UnderAt() const {
  return hosting_ ? Placement{} : CentreOf(termCols_, termRows_);
}
int TerminalMachine::UnderCols() const { return hosting_ ? termCols_ : std::min(termCols_, kCols); }
int TerminalMachine::UnderRows() const { return hosting_ ? termRows_ : std::min(termRows_, kRows); }

const Grid& TerminalMachine::UnderOnTerminal() {
  if (underGrid_.cols == termCols_ && underGrid_.rows == termRows_) return underGrid_;
  placedGrid_.Resize(termCols_, termRows_);
  const Placement at = UnderAt();
  for (int r = 0; r < underGrid_.rows && at.row + r < termRows_; ++r) {
    for (int c = 0; c < underGrid_.cols && at.col + c < termCols_; ++c) {
      placedGrid_.At(at.col + c, at.row + r) = underGrid_.At(c, r);
    }
  }
  return placedGrid_;
}

bool TerminalMachine::RowClear(int row) const {
  for (int c = 0; c < kCols; ++c) {
    if (!model_.cells[row * kCols + c].clear) return false;
  }
  return true;
}

Placement TerminalMachine::Place() const {
  Placement at = CentreOf(termCols_, termRows_);
  // One row short: the cell model keeps its 25 rows and the row left out is
  // the last while nothing is on it, else the first (a box at the bottom).
  if (termRows_ == kRows - 1 && !RowClear(kRows - 1) && RowClear(0)) at.row = -1;
  return at;
}

int TerminalMachine::VideoMode() {
  HandleSignals();
  // A pop-up keeps the mode it began in: a box refused for a terminal made
  // smaller meanwhile would end the program, and the user's shell with it.
  if (holding_) return popupVideoMode_;
  return VideoModeNow();
}

int TerminalMachine::VideoModeNow() {
  if (termCols_ < kCols) return kVideoNone;
  if (termRows_ >= kRows) return kVideoText80;
  // With 24 rows only while one of the two outer rows is free to leave out.
  return termRows_ == kRows - 1 && (RowClear(kRows - 1) || RowClear(0)) ? kVideoText80 : kVideoNone;
}

// Short enough that the whole line fits a terminal of 64 columns.
std::string TerminalMachine::VideoProblem() {
  if (VideoMode() == kVideoText80) return {};
  auto size = [](int cols, int rows) { return std::to_string(cols) + "x" + std::to_string(rows); };
  // 80x24 lacks a row only for a box that uses both outer rows.
  const int rows = termCols_ >= kCols && termRows_ == kRows - 1 ? kRows : kRows - 1;
  return "terminal " + size(termCols_, termRows_) + ", needs " + size(kCols, rows) + " or larger";
}

void TerminalMachine::Beep() { Send(renderer_.Caps().bell); }

// --- keyboard ---------------------------------------------------------------

Key TerminalMachine::ReadKey() {
  if (!keyBuffer_.empty()) {
    Key k{keyBuffer_.front(), shift_};
    keyBuffer_.pop_front();
    return k;
  }
  Flush();
  CollectKeys();
  while (typed_.empty()) {
    Pump(decoder_.PendingTimeoutMs(MonotonicMs()));
    CollectKeys();
  }
  Key k = typed_.front();
  typed_.pop_front();
  shift_ = k.shift;
  return k;
}

bool TerminalMachine::KeyWaiting() {
  if (!keyBuffer_.empty() || !typed_.empty()) return true;
  Pump(0);
  CollectKeys();
  return !typed_.empty();
}

bool TerminalMachine::StoreKey(uint16_t value) {
  if (keyBuffer_.size() >= size_t(kKeyBufferSize)) return false;
  keyBuffer_.push_back(value);
  return true;
}

std::vector<uint16_t> TerminalMachine::DrainKeyBuffer() {
  std::vector<uint16_t> keys(keyBuffer_.begin(), keyBuffer_.end());
  keyBuffer_.clear();
  return keys;
}

void TerminalMachine::CollectKeys() {
  if (hosting_) {
    // The child's answers reach it even now; in a pop-up the keys that
    // waited for it come first, as typed.
    SortInput(MonotonicMs());
    if (!holding_) return;
    for (const KeyDecoder::Decoded& d : waiting_) {
      if (d.key) typed_.push_back(*d.key);
    }
    waiting_.clear();
    return;
  }
  while (std::optional<Key> k = decoder_.Next(MonotonicMs())) typed_.push_back(*k);
}

// --- the event loop -----------------------------------------------------------

void TerminalMachine::Pump(int timeoutMs) {
  pollfd fds[4] = {{options_.inFd, POLLIN, 0}, {SignalPipe(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
  nfds_t n = 2;
  const bool command = behind_ && !hosting_;
  if (command) fds[n++] = pollfd{newsFd_, POLLIN, 0};
  const nfds_t childAt = n;
  if (child_ && (childOpen_ || child_->InputPending())) {
    // In a pop-up the child's output is not read: it waits, held by its own
    // terminal. Nor is a child watched that has hung up meanwhile: poll
    // reports a hang-up whatever is asked, and would never wait.
    const short in = childOpen_ && !holding_ ? POLLIN : 0;
    const short events = short(in | (child_->InputPending() ? POLLOUT : 0));
    if (events != 0 && !(holding_ && childHungUp_)) fds[n++] = pollfd{child_->Fd(), events, 0};
  }
  if (poll(fds, n, timeoutMs) <= 0) return;
  if (n > childAt && holding_ && (fds[childAt].revents & (POLLHUP | POLLERR))) childHungUp_ = true;
  if (fds[1].revents) HandleSignals();
  if (fds[0].revents) ReadTerminal();
  if (n > childAt && (fds[childAt].revents & POLLOUT)) child_->FlushInput();
  if (n > childAt && (fds[childAt].revents & (POLLIN | POLLHUP | POLLERR)) && childOpen_ && !holding_) {
    if (hosting_) {
      RelayChild();
    } else {
      ReadChild();
    }
  }
  if (command && fds[2].revents) {
    uint64_t count;
    if (read(newsFd_, &count, sizeof count) < 0) {
      // Nothing posted: another wake-up took it.
    }
    TakeNews();
    DrawCommandOutput();
  }
}

void TerminalMachine::ReadTerminal() {
  char buf[4096];
  ssize_t n = read(options_.inFd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // The terminal is gone: that is a hang-up, whether its SIGHUP has come
    // yet or not, so the program ends the same way (the child hung up too).
    raise(SIGHUP);
    Exit(1, {});  // only where the hang-up is ignored (nohup)
  }
  std::string_view bytes(buf, size_t(n));
  if (hosting_ && !holding_) {
    RelayKeys(bytes);
  } else if (input_ == Input::Child) {
    // Typed keys reach the command as the very bytes the terminal sent.
    child_->Write(bytes);
  } else {
    decoder_.Feed(bytes, MonotonicMs());
  }
}

bool TerminalMachine::ReadChild() {
  readBatch_.clear();
  childOpen_ = child_->Read(readBatch_);
  if (readBatch_.empty()) return false;
  underWritten_ = true;
  if (behind_) {
    behind_->Add(readBatch_);
  } else {
    ParseCommandOutput(readBatch_);  // no thread to be had: parsed here
  }
  // Parsed already (a few bytes, an echo): its answers and its frame go now.
  if (AllParsed()) TakeNews();
  DrawCommandOutput();
  return readBatch_.size() >= PtyChild::kReadBatch;
}

void TerminalMachine::ParseCommandOutput(std::string_view bytes) {
  bool news;
  {
    std::lock_guard<std::mutex> lock(underMu_);
    under_.Write(bytes);
    const bool app = under_.ApplicationCursorKeys();
    news = under_.ToChildWaiting() || bellsOwed_ > 0 || app != appKeysParsed_;
    appKeysParsed_ = app;
  }
  // A command that asked waits for its answer: the reader is woken for it.
  if (news) PostNews();
}

bool TerminalMachine::AllParsed() { return !behind_ || behind_->CaughtUp(); }

void TerminalMachine::PostNews() {
  if (newsFd_ < 0) return;
  const uint64_t one = 1;
  if (write(newsFd_, &one, sizeof one) < 0) {
    // The count is far from full; a failed post still leaves the last frame
    // to the end of the command.
  }
}

void TerminalMachine::TakeNews() {
  std::string replies;
  bool app;
  int bells;
  {
    std::lock_guard<std::mutex> lock(underMu_);
    replies = under_.TakeToChild();
    app = appKeysParsed_;
    bells = std::exchange(bellsOwed_, 0);
  }
  if (child_ && !replies.empty()) child_->Write(replies);
  FollowChildKeyMode(app);
  if (bells > 0) {
    std::string rings;
    for (int i = 0; i < bells; ++i) rings += renderer_.Caps().bell;
    Send(rings);
  }
}

void TerminalMachine::DrawCommandOutput() {
  // While more output waits, a frame every so often is enough: what the
  // screen shows between two frames nobody could read anyway.
  const int64_t now = MonotonicMs();
  if (now - lastFrameMs_ < kFrameMs) {
    pollfd more{child_->Fd(), POLLIN, 0};
    if (!AllParsed() || (childOpen_ && poll(&more, 1, 0) > 0)) return;
  }
  Flush();
  lastFrameMs_ = now;
}

std::optional<int> TerminalMachine::ChildEnded() {
  // Asked after a SIGCHLD, or while its side of the terminal is closed: not
  // on every key and every echo.
  if (!childSignalled_ && childOpen_) return std::nullopt;
  childSignalled_ = false;
  return child_->Ended();
}

void TerminalMachine::FollowChildKeyMode(bool app) {
  if (app == childAppKeys_) return;
  childAppKeys_ = app;
  Send(app ? renderer_.Caps().keypadOn : renderer_.Caps().keypadOff);
}

void TerminalMachine::HandleSignals() {
  char buf[64];
  ssize_t n;
  bool resized = false, continued = false, childEnded = false;
  while ((n = read(SignalPipe(), buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      resized |= buf[i] == kSignalResize;
      continued |= buf[i] == kSignalContinued;
      childEnded |= buf[i] == kSignalChild;
    }
  }
  // A command's end needs nothing here: the command loop asks whether it
  // ended. A print job left running is reaped when it ends.
  if (childEnded) {
    printJobs_.Reap();
    childSignalled_ = true;
  }
  if (continued && hosting_) {
    // The shell's screen is on the terminal: only the raw input comes back.
    termios raw = RawMode(saved_);
    tcsetattr(options_.inFd, TCSADRAIN, &raw);
    // In a pop-up a stop gave the terminal back as an end would: the menus'
    // screen and key modes come back (the menus are drawn whole).
    if (RearmRestore() && holding_) ResumePopup();
  } else if (continued) {
    TakeOver();
  }
  if (resized || continued) Resize();
}

void TerminalMachine::Resize() {
  Size s = SizeOf(options_.outFd);
  const bool narrower = s.cols < termCols_;
  termCols_ = s.cols;
  termRows_ = s.rows;
  // Bytes read before the resize were written for the old size.
  CatchUp();
  at_ = Place();
  under_.Resize(UnderCols(), UnderRows());
  if (child_) child_->Resize(UnderCols(), UnderRows());
  // The terminal rearranges its own screen as it pleases: a pop-up draws it whole.
  repaintAll_ = true;
  resizedInPopup_ = resizedInPopup_ || holding_;
  // Boxes drawn on the child's alternate screen: a narrower terminal only
  // hides the cells past its edge (a larger one shows them again), which a
  // cleared screen takes away with the rest.
  if (holding_ && !popupOnAlt_ && scan_.AltScreen() && narrower) Send(ClearedScreen());
  renderer_.Invalidate();
  Flush();
  if (holding_) boxesCols_ = termCols_;
  if (hosting_ && !holding_ && std::exchange(boxesPutBack_, false) && scan_.AltScreen()) {
    RedrawChildScreen(termCols_ < boxesCols_);
  }
}

// --- the screen underneath ------------------------------------------------------

void TerminalMachine::ClearOverlay(int col, int row, int cols, int rows) {
  // What the program underneath writes shows through, as on the PC where it
  // wrote the same screen memory.
  col += UnderAt().col;
  row += UnderAt().row;
  for (int r = std::max(row, at_.row); r < std::min(row + rows, at_.row + kRows); ++r) {
    for (int c = std::max(col, at_.col); c < std::min(col + cols, at_.col + kCols); ++c) {
      model_.cells[(r - at_.row) * kCols + (c - at_.col)] = Cell{};
    }
  }
}

int TerminalMachine::RunCommand(const std::string& commandLine) {
  Flush();
  child_ = PtyChild::Spawn(ShellCommand(commandLine), UnderCols(), UnderRows(), kChildTerm, PtyChild::Orphans::End);
  if (!child_) return -1;
  childOpen_ = childSignalled_ = true;
  input_ = Input::Child;
  // The command's bytes pass on as typed: the terminal sends cursor keys in
  // the mode the command asked for, normal at first.
  childAppKeys_ = true;
  appKeysParsed_ = under_.ApplicationCursorKeys();
  FollowChildKeyMode(appKeysParsed_);
  // Nor may modified keys come in an encoding the command did not ask for.
  Send(renderer_.Caps().modifiersOff);
  // Keys waiting in the keyboard buffer are the command's to read, as under DOS.
  for (uint16_t k : DrainKeyBuffer()) under_.SendKey(k, shift::kNumLock);
  TakeNews();
  // Its output is parsed on a thread of its own, so reading it never waits
  // for the model.
  if (newsFd_ < 0) newsFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (newsFd_ >= 0) {
    behind_ = std::make_unique<ParseBehind>([this](std::string_view b) { ParseCommandOutput(b); },
                                            [this] { PostNews(); });
  }
  std::optional<int> status;
  while (!(status = ChildEnded())) Pump(-1);
  // What it wrote last may still wait in the pseudo-terminal, in batches.
  while (childOpen_ && ReadChild()) {
  }
  behind_.reset();
  // A wake-up the parse posted last is for this command, not the next one.
  uint64_t count;
  if (newsFd_ >= 0 && read(newsFd_, &count, sizeof count) < 0) {
    // None was left.
  }
  TakeNews();
  Flush();
  input_ = Input::Keys;
  child_.reset();
  Send(renderer_.Caps().keypadOn + renderer_.Caps().modifiersOn);
  Flush();
  return *status;
}

// --- the printer -----------------------------------------------------------------

uint8_t TerminalMachine::PrinterStatus() {
  // The spooler may take its time to answer: a closed box must not still show.
  Flush();
  Printer::Readiness r = printer_.Check();
  printerProblem_ = std::move(r.problem);
  return r.status;
}

bool TerminalMachine::PrintBytes(std::string_view bytes) {
  // A slow printer must not find a closed box still showing.
  Flush();
  printJobs_.Reap();
  // Keys typed meanwhile wait in the terminal's input, read once the menus go on.
  const bool taken = printJobs_.Start(printer_, bytes, kPrintWaitMs) != PrintJobs::Outcome::Failed;
  printerProblem_ = printJobs_.Why();
  return taken;
}

// --- console and exit -------------------------------------------------------------

void TerminalMachine::StdoutText(std::string_view text) {
  // Teletype rules: CR and LF move the cursor, the rest is written at it.
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    ConsoleWrite(text.substr(start, i - start), 7, 0);
    if (i < text.size() && text[i] == '\r') col_ = 0;
    if (i < text.size() && text[i] == '\n' && row_ < kRows - 1) ++row_;
    start = i + 1;
  }
}

void TerminalMachine::Exit(int status, std::string_view message) {
  child_.reset();
  DisarmRestore();
  std::string text = Cp437ToTerminal(message, renderer_.Caps().codeset);
  if (!text.empty() && text.back() != '\n') text += '\n';
  WriteAll(options_.outFd, text);
  std::exit(status);
}

std::unique_ptr<Machine> OpenTerminal(std::string& refusal) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    refusal = "standard input and output must be a terminal";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  TerminalMachine::Options options;
  options.term = term ? term : "";
  TermCaps caps;
  if (TermCaps::Load(options.term.c_str(), caps)) {
    // Boxes drawn line after line would only scroll past: refused before
    // anything is drawn.
    if (caps.cursorAddress.empty()) {
      refusal = "the terminal (TERM=" + options.term + ") cannot move its cursor; run qvr in one that can";
      return nullptr;
    }
  } else {
    caps = TermCaps::Ansi();
  }
  caps.codeset = GlyphWriter::LocaleCodeset();
  options.caps = std::move(caps);
  return std::make_unique<TerminalMachine>(std::move(options));
}

}  // namespace qv::platform
