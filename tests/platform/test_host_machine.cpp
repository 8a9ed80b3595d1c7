// The terminal machine on a pseudo-terminal: keys typed, frames drawn, a real
// shell run underneath, and the terminal given back on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <optional>
#include <thread>

#include "platform/fake_terminal.h"
#include "platform/scoped_env.h"
#include "platform/terminal/terminal_machine.h"
#include "platform/testmachine/test_machine.h"

namespace qv::platform {
namespace {

using testing::FakeTerminal;
using testing::On;
using testing::PrintedText;
using testing::ScopedEnv;
using testing::VirtualTerminal;

class HostMachineTest : public ::testing::Test {
 protected:
  HostMachineTest() : terminal(kCols, kRows), shell("SHELL", "/bin/sh"), machine(On(terminal)) {
    Install(&machine);
  }
  ~HostMachineTest() override { Install(nullptr); }

  // The row of the screen underneath that holds `text`, or -1.
  int UnderRowWith(const std::string& text) {
    for (int r = 0; r < machine.Underneath().Rows(); ++r) {
      if (machine.Underneath().RowText(r).find(text) != std::string::npos) return r;
    }
    return -1;
  }

  FakeTerminal terminal;
  ScopedEnv shell;
  TerminalMachine machine;
};

TEST_F(HostMachineTest, ACommandsOutputGoesToTheScreenUnderneathAndIsShown) {
  EXPECT_EQ(machine.RunCommand("printf 'hello\\n'"), 0);
  EXPECT_EQ(machine.Underneath().RowText(0), "hello");
  EXPECT_EQ(terminal.Screen()->TextAt(0, 0, 6), "hello ");
}

TEST_F(HostMachineTest, ACommandThatFloodsItsTerminalIsShownToItsLastLine) {
  EXPECT_EQ(machine.RunCommand("head -c 6000000 /dev/zero | tr '\\0' x; printf '\\nthe end'"), 0);
  EXPECT_EQ(machine.Underneath().RowText(kRows - 1), "the end");
  EXPECT_EQ(machine.Underneath().RowText(kRows - 2), std::string(kCols, 'x'));
  EXPECT_EQ(terminal.Screen()->TextAt(0, kRows - 1, 8), "the end ");
}

// A command's output is parsed on a thread of its own, behind the reading.
// What a command does after a flood must still reach the terminal while the
// command runs: its last line, the key mode it asked for, its bells, and the
// answer to its query, which it waits for.
class FloodThenTest : public HostMachineTest {
 protected:
  static constexpr const char* kFlood = "head -c 3000000 /dev/zero | tr '\\0' x; ";
  // Types `keys` on another thread once what the terminal got from now on
  // passes `seen` (or after 10 s, so a fault fails rather than hangs);
  // `passed` tells which.
  std::thread TypeOnce(std::function<bool(std::string_view sent)> seen, std::string keys, bool& passed) {
    terminal.Sync();
    const size_t from = terminal.Bytes().size();
    return std::thread([this, seen, keys, from, &passed] {
      passed = false;
      for (int i = 0; i < 1000 && !passed; ++i) {
        const std::string all = terminal.Bytes();
        passed = all.size() > from && seen(std::string_view(all).substr(from));
        if (!passed) usleep(10'000);
      }
      terminal.Type(keys);
    });
  }
};

// The command waits for a line, typed once its last line shows.
TEST_F(FloodThenTest, ItsLastLineIsShownWhileItStillRuns) {
  bool shown;
  std::thread user = TypeOnce(
      [](std::string_view sent) { return PrintedText(sent).find("lastline") != std::string::npos; }, "\r", shown);
  EXPECT_EQ(machine.RunCommand(std::string(kFlood) + "printf '\\nlastline'; read x"), 0);
  user.join();
  EXPECT_TRUE(shown);
}

TEST_F(FloodThenTest, ItsCursorKeyModeReachesTheTerminalBeforeItReads) {
  bool followed;
  std::thread user = TypeOnce(
      [](std::string_view sent) { return sent.find("\x1b[?1h") != std::string::npos; }, "\x1bOA\r", followed);
  machine.RunCommand(std::string(kFlood) + "printf '\\033[?1h'; read k; printf '\\n%s' \"$k\" | od -An -c");
  user.join();
  EXPECT_TRUE(followed);
  EXPECT_GE(UnderRowWith("033   O   A"), 0);
}

TEST_F(FloodThenTest, ItsQueryIsAnswered) {
  // The answer is read in raw mode, its six bytes and no more; a query left
  // unanswered ends the read after 5 s (time 50) with nothing.
  EXPECT_EQ(machine.RunCommand(std::string(kFlood) +
                               "stty raw -echo min 0 time 50; printf '\\033[5;7H\\033[6n'; "
                               "a=$(dd bs=1 count=6 2>/dev/null | od -An -c); "
                               "stty sane; printf '\\033[H\\033[2Jgot %s' \"$a\""),
            0);
  EXPECT_GE(UnderRowWith("got  033   [   5   ;   7   R"), 0) << machine.Underneath().RowText(0);
}

TEST_F(FloodThenTest, EachOfItsBellsRingsOnce) {
  terminal.Sync();
  const size_t before = terminal.Bytes().size();
  EXPECT_EQ(machine.RunCommand(std::string(kFlood) + "printf 'a\\007b\\007\\007c'"), 0);
  terminal.Sync();
  const std::string sent = terminal.Bytes().substr(before);
  // The terminal's own sync marker ends in a BEL too.
  const std::string bell = "\x07", marker = "\x1b]qvr-sync\x07";
  size_t bells = 0;
  for (size_t at = sent.find(bell); at != std::string::npos; at = sent.find(bell, at + 1)) ++bells;
  size_t markers = 0;
  for (size_t at = sent.find(marker); at != std::string::npos; at = sent.find(marker, at + 1)) ++markers;
  EXPECT_EQ(bells - markers, 3u);
}

TEST_F(HostMachineTest, ReverseVideoAndWideCharactersUnderneathShowAsTheCommandWroteThem) {
  // Reverse "rev", a CJK character and an emoji (two columns each), then x.
  ASSERT_EQ(machine.RunCommand("printf '\\033[7mrev\\033[m \\344\\270\\255 \\360\\237\\230\\200 x'"), 0);
  auto vt = terminal.Screen();
  EXPECT_EQ(vt->TextAt(0, 0, 3), "rev");
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(vt->CellAt(c, 0).attrs.reverse) << c;
  EXPECT_FALSE(vt->CellAt(3, 0).attrs.reverse);
  EXPECT_EQ(vt->CellAt(4, 0).chars[0], U'\u4E2D');
  EXPECT_EQ(vt->CellAt(4, 0).width, 2);
  EXPECT_EQ(vt->CellAt(7, 0).chars[0], U'\U0001F600');
  EXPECT_EQ(vt->CellAt(7, 0).width, 2);
  EXPECT_EQ(vt->GlyphAt(10, 0), "x");
  // A box over the reverse text and the CJK character's right half: what it
  // covers goes back as it was when it closes.
  for (int c = 1; c < 5; ++c) machine.Screen().Put(c, '#', 0x1F);
  machine.Flush();
  vt = terminal.Screen();
  EXPECT_EQ(vt->TextAt(1, 0, 4), "####");
  machine.Screen().Clear();
  machine.Flush();
  vt = terminal.Screen();
  EXPECT_EQ(vt->TextAt(0, 0, 3), "rev");
  EXPECT_TRUE(vt->CellAt(1, 0).attrs.reverse);
  EXPECT_EQ(vt->CellAt(4, 0).chars[0], U'\u4E2D');
  EXPECT_EQ(vt->CellAt(4, 0).width, 2);
  EXPECT_EQ(vt->GlyphAt(10, 0), "x");
  // A cell over the CJK character's right half leaves no half glyph beside it.
  machine.Screen().Put(5, '#', 0x1F);
  machine.Flush();
  vt = terminal.Screen();
  EXPECT_EQ(vt->TextAt(3, 0, 4), "  # ");
  EXPECT_EQ(vt->CellAt(7, 0).chars[0], U'\U0001F600');
}

TEST_F(HostMachineTest, RunCommandGivesTheExitStatus) {
  EXPECT_EQ(machine.RunCommand("exit 3"), 3);
  EXPECT_EQ(machine.RunCommand("kill -TERM $$"), 128 + SIGTERM);
  EXPECT_EQ(machine.RunCommand("qvr-no-such-command-anywhere 2>/dev/null"), 127);
}

// Its end is what ends the run, not the end of its terminal: a job it left
// behind keeps the terminal open (and is ended with it).
TEST_F(HostMachineTest, ACommandThatLeavesAJobHoldingItsTerminalStillEnds) {
  EXPECT_EQ(machine.RunCommand("(trap '' HUP; exec sleep 600) & echo left; exit 4"), 4);
  EXPECT_EQ(machine.RunCommand("(trap '' HUP; exec sleep 600) & sleep 0.2; exit 5"), 5);
}

TEST_F(HostMachineTest, TheCommandRunsOnATerminalOfTheTerminalsSizeAndType) {
  machine.RunCommand("echo \"$TERM $(stty size)\"");
  EXPECT_EQ(machine.Underneath().RowText(0), std::string(kChildTerm) + " 25 80");
}

TEST_F(HostMachineTest, AnInteractiveCommandReadsALineTypedIntoIt) {
  terminal.Type("abc\r");
  EXPECT_EQ(machine.RunCommand("read x; echo got $x"), 0);
  EXPECT_GE(UnderRowWith("got abc"), 0) << machine.Underneath().RowText(0);
}

TEST_F(HostMachineTest, TheTerminalsCursorKeyModeFollowsTheCommands) {
  terminal.Sync();
  size_t before = terminal.Bytes().size();
  // Typed bytes pass on unchanged, so the terminal must send what the command expects.
  terminal.Type("\x1bOA\r");
  machine.RunCommand("printf '\\033[?1h'; read k; printf '%s' \"$k\" | od -An -c");
  terminal.Sync();
  std::string sent = terminal.Bytes().substr(before);
  size_t normal = sent.find("\x1b[?1l"), application = sent.find("\x1b[?1h");
  ASSERT_NE(normal, std::string::npos);
  ASSERT_NE(application, std::string::npos);
  EXPECT_LT(normal, application);
  EXPECT_GE(UnderRowWith("033   O   A"), 0);
}

TEST_F(HostMachineTest, ModifiedKeysComeInTheCommandsOwnEncodingWhileItRuns) {
  terminal.Sync();
  size_t before = terminal.Bytes().size();
  machine.RunCommand("true");
  terminal.Sync();
  // Off before the command can read a key, on again after it.
  std::string sent = terminal.Bytes().substr(before);
  size_t off = sent.find("\x1b[<u\x1b[>4m"), on = sent.find("\x1b[>1u\x1b[>4;1m");
  ASSERT_NE(off, std::string::npos);
  ASSERT_NE(on, std::string::npos);
  EXPECT_LT(off, on);
}

TEST_F(HostMachineTest, AHostedShellReadsKeysInItsOwnEncodingAndAPopUpInOurs) {
  const std::string on = "\x1b[>1u\x1b[>4;1m", off = "\x1b[<u\x1b[>4m";
  terminal.Sync();
  size_t before = terminal.Bytes().size();
  terminal.Type("exit\r");
  machine.KeepResident();
  terminal.Sync();
  std::string hosted = terminal.Bytes().substr(before);
  EXPECT_NE(hosted.find(off), std::string::npos) << "off before the shell starts";
  EXPECT_EQ(hosted.find(on), std::string::npos);

  // A pop-up pushes it for its own keys and pops it again before the shell reads any.
  before = terminal.Bytes().size();
  const ForegroundTerminal saved = machine.SaveForeground();
  machine.UseOwnTerminal();
  terminal.Sync();
  EXPECT_NE(terminal.Bytes().substr(before).find(on), std::string::npos);
  before = terminal.Bytes().size();
  machine.RestoreForeground(saved);
  terminal.Sync();
  EXPECT_NE(terminal.Bytes().substr(before).find(off), std::string::npos);
}

TEST_F(HostMachineTest, KeysInTheKeyboardBufferAreTheCommandsToRead) {
  for (uint16_t k : {keys::Char('x'), keys::Char('y'), keys::Enter}) ASSERT_TRUE(machine.StoreKey(k));
  machine.RunCommand("read v; echo v=$v");
  EXPECT_GE(UnderRowWith("v=xy"), 0);
  EXPECT_TRUE(machine.DrainKeyBuffer().empty());
}

TEST_F(HostMachineTest, TheCommandWritesThroughTheOverlayOnlyWhereItWrites) {
  for (int c = 0; c < 10; ++c) machine.Screen().Put(kCols * 2 + c, '#', 0x1F);
  machine.RunCommand("printf '\\n\\nhi'");
  const TextScreen& s = machine.Screen();
  EXPECT_TRUE(s.Get(0, 2).clear);
  EXPECT_TRUE(s.Get(1, 2).clear);
  EXPECT_FALSE(s.Get(2, 2).clear);
  EXPECT_EQ(terminal.Screen()->TextAt(0, 2, 10), "hi########");
}

TEST_F(HostMachineTest, TheOverlayIsDrawnOverTheScreenUnderneath) {
  machine.RunCommand("printf 'under under under'");
  machine.Screen().Put(6, 'X', 0x4E);
  machine.SetCursorPos(3, 4);
  machine.Flush();
  auto screen = terminal.Screen();
  EXPECT_EQ(screen->TextAt(0, 0, 17), "under Xnder under");
  EXPECT_EQ(screen->CellAt(6, 0).bg.indexed.idx, 1);
  EXPECT_EQ(screen->Cursor().col, 3);
  EXPECT_EQ(screen->Cursor().row, 4);
}

TEST_F(HostMachineTest, ReadKeyTakesStoredKeysFirstThenTypedOnes) {
  terminal.Type("a\x1b[A");
  ASSERT_TRUE(machine.StoreKey(keys::F1));
  EXPECT_EQ(machine.ReadKey().value, keys::F1);
  EXPECT_EQ(machine.ReadKey().value, keys::Char('a'));
  EXPECT_EQ(machine.ReadKey().value, keys::Up);
  EXPECT_EQ(machine.ShiftState() & shift::kNumLock, shift::kNumLock);
}

// The terminal's erase character says which of DEL and ^H is its Backspace;
// the other is its Ctrl-Backspace, which stands for Shift-Backspace.
TEST(TerminalBackspace, TheEraseCharacterDecidesWhichByteIsBackspace) {
  const uint8_t shiftBits = shift::kLeftShift | shift::kRightShift;
  for (cc_t erase : {cc_t(0x7F), cc_t(0x08)}) {
    FakeTerminal terminal(kCols, kRows);
    termios t{};
    ASSERT_EQ(tcgetattr(terminal.Slave(), &t), 0);
    t.c_cc[VERASE] = erase;
    ASSERT_EQ(tcsetattr(terminal.Slave(), TCSANOW, &t), 0);
    TerminalMachine machine(On(terminal));
    Install(&machine);
    terminal.Type(erase == 0x7F ? "\x7f\x08" : "\x08\x7f");
    const Key backspace = machine.ReadKey();
    EXPECT_EQ(backspace.value, keys::Backspace) << int(erase);
    EXPECT_EQ(backspace.shift & shiftBits, 0) << int(erase);
    const Key other = machine.ReadKey();
    EXPECT_EQ(other.value, keys::Backspace) << int(erase);
    EXPECT_EQ(other.shift & shiftBits, shiftBits) << int(erase);
    Install(nullptr);
  }
}

TEST_F(HostMachineTest, TheKeyboardBufferHoldsFifteenKeys) {
  for (int i = 0; i < kKeyBufferSize; ++i) EXPECT_TRUE(machine.StoreKey(keys::Char('a')));
  EXPECT_FALSE(machine.StoreKey(keys::Char('b')));
  EXPECT_EQ(machine.DrainKeyBuffer().size(), size_t(kKeyBufferSize));
}

TEST_F(HostMachineTest, ReadKeyShowsTheFrameBeforeItWaits) {
  machine.Screen().Put(kCols * 5 + 5, 0xC9, 0x1F);
  terminal.Type("q");
  machine.ReadKey();
  EXPECT_EQ(terminal.Screen()->GlyphAt(5, 5), "╔");
}

TEST_F(HostMachineTest, AnEscapeAloneIsReadAfterItsDelay) {
  terminal.Type("\x1b");
  EXPECT_EQ(machine.ReadKey().value, keys::Esc);
}

TEST_F(HostMachineTest, StdoutTextIsWrittenAtTheCursor) {
  machine.SetCursorPos(10, 3);
  machine.StdoutText("range error");
  machine.Flush();
  EXPECT_EQ(terminal.Screen()->TextAt(10, 3, 11), "range error");
  EXPECT_EQ(machine.CursorColumn(), 21);
}

TEST_F(HostMachineTest, AResizeRedrawsCentredAndSetsTheVideoMode) {
  machine.Screen().Put(0, '<', 0x07);
  machine.Flush();
  EXPECT_EQ(machine.VideoMode(), 3);
  terminal.SetSize(120, 40);
  kill(getpid(), SIGWINCH);
  EXPECT_EQ(machine.VideoMode(), 3);
  // The screen underneath is the 80x25 screen's, in its centred place.
  EXPECT_EQ(machine.Underneath().Cols(), 80);
  EXPECT_EQ(machine.Underneath().Rows(), 25);
  EXPECT_EQ(terminal.Screen()->GlyphAt(20, 7), "<");
  terminal.SetSize(79, 25);
  kill(getpid(), SIGWINCH);
  EXPECT_NE(machine.VideoMode(), 3);
  EXPECT_EQ(machine.Underneath().Cols(), 79);
  EXPECT_EQ(machine.VideoProblem(), "terminal 79x25, needs 80x24 or larger");
}

TEST_F(HostMachineTest, ATerminalFitForTheScreenHasNoVideoProblem) {
  EXPECT_EQ(machine.VideoMode(), 3);
  EXPECT_EQ(machine.VideoProblem(), "");
}

// Nothing ran, which is not the same as a command that ran and failed (127).
TEST_F(HostMachineTest, AShellThatCannotStartIsToldApartFromAFailedCommand) {
  ScopedEnv missing("SHELL", "/nonexistent/shell");
  EXPECT_EQ(machine.CommandProcessor(), "/nonexistent/shell");
  EXPECT_EQ(machine.RunCommand("echo ran"), -1);
  EXPECT_EQ(UnderRowWith("ran"), -1);
  ScopedEnv present("SHELL", "/bin/sh");
  EXPECT_EQ(machine.RunCommand("echo ran"), 0);
}

// --- what the program leaves showing ------------------------------------------

// The shell's screen before the program starts, then a machine that ends while
// the test looks on: what the user's terminal shows once the program is gone.
class MachineEndTest : public ::testing::Test {
 protected:
  static constexpr const char* kShellLine = "$ qvr";

  explicit MachineEndTest(const char* term = "xterm-256color") : terminal(kCols, kRows), shell("SHELL", "/bin/sh") {
    const std::string before = std::string(kShellLine) + "\r\n";
    ssize_t n = write(terminal.Slave(), before.data(), before.size());
    (void)n;
    machine.emplace(On(terminal, term));
    Install(&*machine);
  }
  ~MachineEndTest() override { Install(nullptr); }

  // Ends the program; the terminal's main screen as it then shows.
  std::unique_ptr<VirtualTerminal> End() {
    Install(nullptr);
    machine.reset();
    return terminal.Screen();
  }
  void PutText(int col, int row, const std::string& text, uint8_t attr) {
    for (unsigned char ch : text) machine->Screen().Put(row * kCols + col++, ch, attr);
  }
  // A blue box at columns 30..39 of rows 10..12 with "kept" in it.
  void PutBox() {
    PutText(30, 10, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1F);
    PutText(30, 11, "\xBA kept   \xBA", 0x1F);
    PutText(30, 12, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1F);
  }
  // Every row of the screen as text, so a failure shows what the user would see.
  static std::string Dump(const VirtualTerminal& vt) {
    std::string s;
    for (int r = 0; r < kRows; ++r) s += vt.TextAt(0, r, kCols) + "|\n";
    return s;
  }
  static bool RowIsBlank(const VirtualTerminal& vt, int row) { return vt.TextAt(0, row, kCols) == std::string(kCols, ' '); }
  // The shell's line on top, then `rows` rows of what was kept, then nothing;
  // the cursor at the start of the row after them.
  static void ExpectShellLineThenRows(const VirtualTerminal& vt, int rows) {
    EXPECT_EQ(vt.TextAt(0, 0, 6), std::string(kShellLine) + " ") << Dump(vt);
    for (int r = 1 + rows; r < kRows; ++r) EXPECT_TRUE(RowIsBlank(vt, r)) << r << "\n" << Dump(vt);
    EXPECT_EQ(vt.Cursor().row, 1 + rows);
    EXPECT_EQ(vt.Cursor().col, 0);
  }

  FakeTerminal terminal;
  ScopedEnv shell;
  std::optional<TerminalMachine> machine;
};

TEST_F(MachineEndTest, NothingShownLeavesTheMainScreenAsItWas) {
  machine->Flush();
  ExpectShellLineThenRows(*End(), 0);
}

TEST_F(MachineEndTest, ABoxThatClosedLeavesNothingBehind) {
  PutBox();
  machine->Flush();
  machine->Screen().Clear();
  machine->Flush();
  ExpectShellLineThenRows(*End(), 0);
}

TEST_F(MachineEndTest, AKeptBoxStaysOnTheMainScreenInItsColours) {
  PutBox();
  machine->Flush();
  auto vt = End();
  ExpectShellLineThenRows(*vt, 3);
  EXPECT_EQ(vt->TextAt(30, 1, 10), "╔════════╗") << Dump(*vt);
  EXPECT_EQ(vt->TextAt(30, 2, 10), "║ kept   ║");
  EXPECT_EQ(vt->TextAt(30, 3, 10), "╚════════╝");
  EXPECT_EQ(vt->CellAt(35, 2).bg.indexed.idx, 4);
  EXPECT_EQ(vt->CellAt(35, 2).fg.indexed.idx, 15);
}

TEST_F(MachineEndTest, ACommandsOutputStaysOnTheMainScreen) {
  ASSERT_EQ(machine->RunCommand("echo kept-output"), 0);
  auto vt = End();
  ExpectShellLineThenRows(*vt, 1);
  EXPECT_EQ(vt->TextAt(0, 1, 12), "kept-output ") << Dump(*vt);
}

TEST_F(MachineEndTest, ABoxOverACommandsOutputStaysAsItWasShown) {
  ASSERT_EQ(machine->RunCommand("printf 'first line\\nsecond line\\n'"), 0);
  PutText(7, 1, "BOX", 0x4E);
  machine->Flush();
  auto vt = End();
  ExpectShellLineThenRows(*vt, 2);
  EXPECT_EQ(vt->TextAt(0, 1, 10), "first line") << Dump(*vt);
  EXPECT_EQ(vt->TextAt(0, 2, 11), "second BOXe");
  EXPECT_EQ(vt->CellAt(7, 2).bg.indexed.idx, 1);
}

// What is drawn shows before the machine does anything that can take time,
// not only when it waits for a key.
struct SlowCase {
  const char* name;
  void (*run)(TerminalMachine&);
};
void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowOperationTest : public ::testing::TestWithParam<SlowCase> {
 protected:
  SlowOperationTest()
      : terminal(kCols, kRows), shell("SHELL", "/bin/sh"), printer("QVR_PRINTER", "/dev/null"), machine(On(terminal)) {
    Install(&machine);
  }
  ~SlowOperationTest() override { Install(nullptr); }
  FakeTerminal terminal;
  ScopedEnv shell, printer;
  TerminalMachine machine;
};

TEST_P(SlowOperationTest, ShowsWhatWasDrawnFirst) {
  machine.Flush();
  const std::string text = "drawn";
  for (size_t i = 0; i < text.size(); ++i) machine.Screen().Put(3 * kCols + 20 + int(i), uint8_t(text[i]), 0x1F);
  machine.SetCursorPos(20, 4);
  GetParam().run(machine);
  auto vt = terminal.Screen();
  EXPECT_EQ(vt->TextAt(20, 3, 5), text);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SlowOperationTest,
    ::testing::Values(SlowCase{"Printing", [](TerminalMachine& m) { m.PrintBytes("page\f"); }},
                      SlowCase{"ACommand", [](TerminalMachine& m) { m.RunCommand("true"); }},
                      SlowCase{"ConsoleText", [](TerminalMachine&) { ConsoleWrite("Loading...", 15, 1); }}),
    [](const ::testing::TestParamInfo<SlowCase>& info) { return std::string(info.param.name); });

// A terminal of 80x24, one row short of the cell model: the model keeps its
// 25 rows and the display leaves out its last row while that is clear, else
// its first; only with both in use is the video mode no text mode.
struct ShortCase {
  const char* name;
  std::vector<int> drawnRows;  // model rows with text on them
  int video;
  int leftOut;  // the model row not shown (-1: none applies)
};
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortTerminalTest : public ::testing::TestWithParam<ShortCase> {
 protected:
  ShortTerminalTest() : terminal(kCols, kRows - 1), machine(On(terminal)) { Install(&machine); }
  ~ShortTerminalTest() override { Install(nullptr); }
  FakeTerminal terminal;
  TerminalMachine machine;
};

TEST_P(ShortTerminalTest, ShowsTwentyFourRowsOfTheModel) {
  const ShortCase& c = GetParam();
  for (int r : c.drawnRows) {
    const std::string text = "row " + std::to_string(r);
    for (size_t i = 0; i < text.size(); ++i) machine.Screen().Put(r * kCols + 10 + int(i), uint8_t(text[i]), 0x1F);
  }
  machine.SetCursorPos(0, c.leftOut < 0 ? 0 : c.leftOut);
  machine.Flush();
  EXPECT_EQ(machine.VideoMode(), c.video);
  if (c.leftOut < 0) return;
  auto vt = terminal.Screen();
  const int firstShown = c.leftOut == 0 ? 1 : 0;
  for (int r : c.drawnRows) {
    const std::string text = "row " + std::to_string(r);
    EXPECT_EQ(vt->TextAt(10, r - firstShown, int(text.size())), text) << text;
  }
  // The cursor stands on the row left out: it is hidden, not put elsewhere.
  const std::string sent = terminal.Bytes();
  const size_t hidden = sent.rfind("\x1b[?25l"), shown = sent.rfind("\x1b[?25h");
  EXPECT_TRUE(hidden != std::string::npos && (shown == std::string::npos || hidden > shown));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShortTerminalTest,
    ::testing::Values(ShortCase{"NothingDrawn", {}, 3, 24}, ShortCase{"MiddleRowsOnly", {5, 12, 23}, 3, 24},
                      ShortCase{"LastRowInUse", {12, 24}, 3, 0}, ShortCase{"FirstRowInUse", {0, 12}, 3, 24},
                      ShortCase{"BothOuterRowsInUse", {0, 24}, 0xFF, -1}),
    [](const ::testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.name); });

TEST(ShortTerminal, TwentyThreeRowsAreNoTextMode) {
  FakeTerminal terminal(kCols, kRows - 2);
  TerminalMachine machine(On(terminal));
  EXPECT_EQ(machine.VideoMode(), 0xFF);
}

// A terminal without an alternate screen (vt100, the Linux console): what the
// program drew cannot be taken back by leaving one, so it is cleared.
class NoAltScreenEndTest : public MachineEndTest {
 protected:
  NoAltScreenEndTest() : MachineEndTest("vt100") {}
};

TEST_F(NoAltScreenEndTest, ABoxThatClosedLeavesAClearScreen) {
  PutBox();
  machine->Flush();
  machine->Screen().Clear();
  machine->Flush();
  auto vt = End();
  for (int r = 0; r < kRows; ++r) EXPECT_TRUE(RowIsBlank(*vt, r)) << r << "\n" << Dump(*vt);
  EXPECT_EQ(vt->Cursor().row, 0);
  EXPECT_EQ(vt->Cursor().col, 0);
}

TEST_F(NoAltScreenEndTest, AKeptBoxStaysAloneAtTheTop) {
  PutBox();
  machine->Flush();
  auto vt = End();
  EXPECT_EQ(vt->TextAt(30, 0, 10), "╔════════╗") << Dump(*vt);
  EXPECT_EQ(vt->TextAt(30, 1, 10), "║ kept   ║");
  EXPECT_EQ(vt->TextAt(30, 2, 10), "╚════════╝");
  for (int r = 3; r < kRows; ++r) EXPECT_TRUE(RowIsBlank(*vt, r)) << r << "\n" << Dump(*vt);
  EXPECT_EQ(vt->Cursor().row, 3);
}

// --- giving the terminal back -------------------------------------------------

// Raise: the signal arrives while the menus run. RaiseIgnored: the program
// was started with it ignored (nohup, a trap), so it does not end it.
// CpuLimit: the processor time allowed (ulimit -t) runs out.
enum class Way { Destroy, Exit, Raise, RaiseIgnored, Abort, CpuLimit };

struct WayCase {
  Way way;
  const char* name;
  int exitStatus;  // -1 when it dies of a signal
  int signal;      // raised for Way::Raise; the one it dies of
};

// Runs a machine on a pseudo-terminal in a child process, ends it the given
// way, and returns how the child ended; the terminal's bytes land in `out`.
int EndMachine(const WayCase& c, std::string& out, termios& after, termios& before) {
  int master, slave;
  winsize ws{};
  ws.ws_col = kCols;
  ws.ws_row = kRows;
  openpty(&master, &slave, nullptr, nullptr, &ws);
  tcgetattr(slave, &before);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    // Signals that dump core by default should not leave core files about.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (c.way == Way::RaiseIgnored) signal(c.signal, SIG_IGN);
    TerminalMachine::Options o;
    o.inFd = o.outFd = slave;
    o.term = "xterm-256color";
    {
      TerminalMachine m(o);
      m.SetCursorShape(CursorShape{0x20, 0});
      m.Flush();
      switch (c.way) {
        case Way::Destroy: break;
        case Way::Exit: m.Exit(2, "bye \xfe");
        case Way::Raise:
        case Way::RaiseIgnored: raise(c.signal); break;
        case Way::Abort: abort();
        case Way::CpuLimit: {
          rlimit cpu{1, 3};
          setrlimit(RLIMIT_CPU, &cpu);
          volatile unsigned spin = 0;
          while (true) spin = spin + 1;
        }
      }
    }
    _exit(0);
  }
  int status = 0;
  char buf[4096];
  while (true) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, size_t(n));
        continue;
      }
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, 0) > 0) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  tcgetattr(slave, &after);
  close(slave);
  close(master);
  return status;
}

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class TerminalRestore : public ::testing::TestWithParam<WayCase> {};

TEST_P(TerminalRestore, TheWayOutGivesTheTerminalBack) {
  const WayCase& c = GetParam();
  std::string out;
  termios before{}, after{};
  int status = EndMachine(c, out, after, before);
  if (c.exitStatus >= 0) {
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << c.name;
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
  }
  // Taken over, then given back: the main screen, the cursor, the keypad.
  size_t enter = out.find("\x1b[?1049h"), leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(enter, std::string::npos) << c.name;
  ASSERT_NE(leave, std::string::npos) << c.name;
  EXPECT_LT(enter, leave) << c.name;
  std::string tail = out.substr(out.rfind("\x1b[?25l"));
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << c.name;
  EXPECT_NE(tail.find("\x1b[?1l"), std::string::npos) << c.name;
  // Modifier reporting, asked for at the takeover, is given back too.
  size_t on = out.find("\x1b[>1u\x1b[>4;1m");
  ASSERT_NE(on, std::string::npos) << c.name;
  EXPECT_LT(enter, on) << c.name;
  EXPECT_NE(tail.find("\x1b[<u\x1b[>4m"), std::string::npos) << c.name;
  EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name;
  EXPECT_EQ(after.c_iflag, before.c_iflag) << c.name;
  EXPECT_EQ(after.c_oflag, before.c_oflag) << c.name;
  if (c.way == Way::Exit) {
    // The message comes after the terminal is back (output processing
    // on again: LF arrives as CR LF), in UTF-8.
    size_t message = out.rfind("bye");
    ASSERT_NE(message, std::string::npos);
    EXPECT_GT(message, leave);
    EXPECT_EQ(out.substr(message), "bye ■\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalRestore,
    ::testing::Values(
        WayCase{Way::Destroy, "destructor", 0, 0},
        WayCase{Way::Exit, "Exit", 2, 0},
        WayCase{Way::Abort, "abort", -1, SIGABRT},
        WayCase{Way::Raise, "SIGTERM", -1, SIGTERM},
        WayCase{Way::Raise, "SIGHUP", -1, SIGHUP},
        WayCase{Way::Raise, "SIGINT", -1, SIGINT},
        WayCase{Way::Raise, "SIGQUIT", -1, SIGQUIT},
        WayCase{Way::Raise, "SIGSEGV", -1, SIGSEGV},
        WayCase{Way::Raise, "SIGBUS", -1, SIGBUS},
        WayCase{Way::Raise, "SIGFPE", -1, SIGFPE},
        WayCase{Way::Raise, "SIGILL", -1, SIGILL},
        WayCase{Way::Raise, "SIGUSR1", -1, SIGUSR1},
        WayCase{Way::Raise, "SIGUSR2", -1, SIGUSR2},
        WayCase{Way::Raise, "SIGALRM", -1, SIGALRM},
        WayCase{Way::Raise, "SIGVTALRM", -1, SIGVTALRM},
        WayCase{Way::Raise, "SIGPROF", -1, SIGPROF},
        WayCase{Way::Raise, "SIGXCPU", -1, SIGXCPU},
        WayCase{Way::CpuLimit, "processor time used up", -1, SIGXCPU},
        WayCase{Way::Raise, "SIGXFSZ", -1, SIGXFSZ},
        WayCase{Way::Raise, "SIGPIPE", -1, SIGPIPE},
        WayCase{Way::Raise, "SIGTRAP", -1, SIGTRAP},
        WayCase{Way::Raise, "SIGSYS", -1, SIGSYS},
        WayCase{Way::Raise, "SIGPWR", -1, SIGPWR},
        WayCase{Way::Raise, "SIGSTKFLT", -1, SIGSTKFLT},
        WayCase{Way::RaiseIgnored, "SIGHUP ignored at start", 0, SIGHUP},
        WayCase{Way::RaiseIgnored, "SIGUSR1 ignored at start", 0, SIGUSR1}),
    [](const ::testing::TestParamInfo<WayCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// In a child process with standard input (and output) on `fd` and TERM set:
// whether OpenTerminal refused, saying so in one line that holds `reason`.
bool RefusedInChild(int inFd, int outFd, const char* term, const std::string& reason) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    setenv("TERM", term, 1);
    std::string refusal;
    const bool refused = OpenTerminal(refusal) == nullptr && refusal.find(reason) != std::string::npos &&
                         refusal.find('\n') == std::string::npos;
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OpenTerminal, GivesNothingWhenInputIsNotATerminal) {
  FakeTerminal terminal(kCols, kRows);
  int devNull = open("/dev/null", O_RDONLY);
  EXPECT_TRUE(RefusedInChild(devNull, terminal.Slave(), "xterm-256color", "must be a terminal"));
  close(devNull);
}

TEST(OpenTerminal, RefusesATerminalThatCannotMoveItsCursorBeforeDrawingAnything) {
  FakeTerminal terminal(kCols, kRows);
  EXPECT_TRUE(RefusedInChild(terminal.Slave(), terminal.Slave(), "dumb", "TERM=dumb"));
  terminal.Sync();
  EXPECT_EQ(terminal.Bytes().find("\x1b["), std::string::npos) << PrintedText(terminal.Bytes());
}

}  // namespace
}  // namespace qv::platform
