// The resident host's parts: the watch on the child's output (where a
// sequence ends, the modes a pop-up turns off and on), the make codes the
// keyboard vector sees, the signature record, and the host itself relaying a
// real shell on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <atomic>
#include <thread>

#include "platform/fake_terminal.h"
#include "platform/host/output_scanner.h"
#include "platform/scoped_env.h"
#include "platform/terminal/terminal_machine.h"
#include "platform/testmachine/test_machine.h"
#include "support/child_process.h"

namespace qv::platform {
namespace {

using testing::FakeTerminal;
using testing::ScopedEnv;

// --- the watch on the output --------------------------------------------------

struct BoundaryCase {
  const char* name;
  std::string bytes;
  size_t whole;  // the prefix that ends between sequences
  bool busy;
};
void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

const BoundaryCase kBoundaries[] = {
    {"PlainText", "hello\r\n", 7, false},
    {"AWholeSequence", "a\x1b[31mb", 7, false},
    {"AnUnfinishedCsi", "ab\x1b[3", 2, true},
    {"ALoneEscape", "ab\x1b", 2, true},
    {"HalfAUtf8Character", "ab\xe4\xb8", 2, true},
    {"AWholeUtf8Character", "ab\xe4\xb8\xad", 5, false},
    {"AnOscEndedByBel", "\x1b]0;title\x07x", 11, false},
    {"AnOscNotYetEnded", "x\x1b]0;tit", 1, true},
    {"AnOscEndedByStringTerminator", "\x1b]0;t\x1b\\", 7, false},
    {"ACancelledSequence", "\x1b[12\x18z", 6, false},
};

class ScannerBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ScannerBoundaries, TheLongestPrefixEndingBetweenSequences) {
  OutputScanner s;
  EXPECT_EQ(s.Scan(GetParam().bytes), GetParam().whole);
  EXPECT_EQ(s.Busy(), GetParam().busy);
}

INSTANTIATE_TEST_SUITE_P(Streams, ScannerBoundaries, ::testing::ValuesIn(kBoundaries),
                         [](const ::testing::TestParamInfo<BoundaryCase>& i) { return std::string(i.param.name); });

TEST(OutputScanner, AnUnfinishedSequenceIsReadAgainWithItsEnd) {
  OutputScanner s;
  EXPECT_EQ(s.Scan("x\x1b[?100"), 1u);
  s.ForgetPartial();
  EXPECT_FALSE(s.Busy());
  EXPECT_EQ(s.Scan("\x1b[?1000h"), 8u);
  EXPECT_EQ(s.OwnBytes(), "\x1b[?1000l");
}

struct ModeCase {
  const char* name;
  std::string bytes;
  std::string own;      // what the pop-up sends first
  std::string restore;  // what it sends after
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase kModes[] = {
    {"NothingSet", "text", "", "\x1b[?1l\x1b>"},
    {"MouseAndItsEncoding", "\x1b[?1002h\x1b[?1006h", "\x1b[?1002l\x1b[?1006l", "\x1b[?1002h\x1b[?1006h\x1b[?1l\x1b>"},
    {"MouseTurnedOffAgain", "\x1b[?1000;1006h\x1b[?1000l", "\x1b[?1006l", "\x1b[?1006h\x1b[?1l\x1b>"},
    {"BracketedPaste", "\x1b[?2004h", "\x1b[?2004l", "\x1b[?2004h\x1b[?1l\x1b>"},
    {"CursorKeysAndKeypad", "\x1b[?1h\x1b=", "", "\x1b[?1h\x1b="},
    {"ModifyOtherKeys", "\x1b[>4;2m", "\x1b[>4;0m", "\x1b[>4;2m\x1b[?1l\x1b>"},
    // Level 0 set by the child is its level, not the terminal's default.
    {"ModifyOtherKeysOff", "\x1b[>4;0m", "", "\x1b[>4;0m\x1b[?1l\x1b>"},
    {"ModifyOtherKeysBackToTheDefault", "\x1b[>4;2m\x1b[>4m", "", "\x1b[?1l\x1b>"},
    {"KittyFlagsPushed", "\x1b[>5u", "\x1b[=0;1u", "\x1b[=5;1u\x1b[?1l\x1b>"},
    {"KittyFlagsPushedAndPopped", "\x1b[>5u\x1b[<u", "", "\x1b[?1l\x1b>"},
    {"InsertModeAndGraphicsCharset", "\x1b[4h\x1b(0\x0e", "\x1b[4l\x1b(B\x0f", "\x1b[4h\x1b[?1l\x1b>\x1b(0\x0e"},
    // The character sets come last: a pen reset before them may shift in.
    {"ShiftedInG1Set", "\x1b)0\x0e", "\x0f", "\x1b[?1l\x1b>\x1b)0\x0e"},
    // A restored cursor brings back origin mode and the sets saved with it.
    {"RestoredCursorBringsBackOriginModeAndTheSets", "\x1b[?6h\x1b)0\x0e\x1b" "7\x1b[?6l\x0f\x1b)B\x1b" "8",
     "\x1b[?6l\x0f", "\x1b[?6h\x1b[?1l\x1b>\x1b)0\x0e"},
    {"RestoredCursorWithNothingSavedBringsThePowerOnOnes", "\x1b[?6h\x1b(0\x1b[u", "", "\x1b[?1l\x1b>"},
    {"FullResetForgetsEverything", "\x1b[?1000h\x1b[?1h\x1b" "c", "", "\x1b[?1l\x1b>"},
    // tmux and libvterm carry out no soft reset: the modes stay.
    {"SoftResetLeavesTheModes", "\x1b[?1h\x1b=\x1b[4h\x1b[?6h\x1b[!p", "\x1b[4l\x1b[?6l",
     "\x1b[4h\x1b[?6h\x1b[?1h\x1b="},
};

class ScannerModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ScannerModes, TurnedOffForThePopupAndOnAgainAfter) {
  OutputScanner s;
  s.Scan(GetParam().bytes);
  EXPECT_EQ(s.OwnBytes(), GetParam().own);
  EXPECT_EQ(s.RestoreBytes(), GetParam().restore);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScannerModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

TEST(OutputScanner, OriginModeCountsCursorRowsFromTheRegion) {
  OutputScanner s;
  s.Scan("\x1b[5;20r\x1b[?6h");
  EXPECT_EQ(s.OriginRow(), 4);
  s.Scan("\x1b[?6l");
  EXPECT_EQ(s.OriginRow(), 0);
}

// --- make codes ----------------------------------------------------------------------

TEST(MakeCodes, TheKeyPressedWhateverShiftGaveTheBiosValue) {
  const std::pair<uint16_t, uint8_t> kCases[] = {
      {0x3B00, 59}, {0x4400, 68}, {0x5400, 59}, {0x5D00, 68}, {0x5E00, 59}, {0x6C00, 63}, {0x7100, 68},
      {0x8500, 87}, {0x8600, 88}, {0x8800, 88}, {0x8C00, 88}, {0x1E61, 0x1E}, {0x7800, 2}, {0x7300, 0x4B},
      {0x9800, 0x48}, {0x1C0D, 0x1C},
  };
  for (auto [key, make] : kCases) EXPECT_EQ(MakeCodeOf(key), make) << std::hex << key;
}

TEST(Vectors, TheMachinesOwnKeyboardHandlerTakesTheKey) {
  TestMachine m;
  EXPECT_TRUE(m.PressKey(0x4400));
  m.SetVector(interrupt::kKeyboard, [](InterruptFrame&) {});
  EXPECT_FALSE(m.PressKey(0x4400));
  m.SetVector(interrupt::kKeyboard, nullptr);  // back to the machine's own
  EXPECT_TRUE(m.PressKey(0x4400));
}

// --- the signature record -------------------------------------------------------------

constexpr Signature kSig = {1, 2, 3, 4};

// Runs `f` in a child process (a copy started inside the host) and gives its verdict.
template <class F>
bool InChild(F f) {
  pid_t pid = fork();
  if (pid == 0) _exit(f() ? 0 : 1);
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

class SignatureTest : public ::testing::Test {
 protected:
  SignatureTest() : var_(kResidentVariable, nullptr), runtime_("XDG_RUNTIME_DIR", nullptr) {}
  ~SignatureTest() override { RemoveSignature(); }
  std::string Record() { return std::getenv(kResidentVariable) ? std::getenv(kResidentVariable) : ""; }
  ScopedEnv var_, runtime_;
};

TEST_F(SignatureTest, ACopyInsideFindsTheLiveRecordPrivateToItsUser) {
  ASSERT_TRUE(PublishSignature(kSig));
  const std::string file = Record();
  ASSERT_FALSE(file.empty());
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(lstat(file.substr(0, file.rfind('/')).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(InChild([] { return SignatureFound(kSig); }));
  EXPECT_FALSE(InChild([] { return SignatureFound(Signature{9, 9, 9, 9}); }));
  // The writer itself is not inside itself.
  EXPECT_FALSE(SignatureFound(kSig));
}

TEST_F(SignatureTest, AWipedSignatureAndARemovedRecordAreNoCopy) {
  ASSERT_TRUE(PublishSignature(kSig));
  WipeSignature();
  EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
  const std::string file = Record();
  RemoveSignature();
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
}

TEST_F(SignatureTest, TheRecordOfACopyThatDiedIsNotTakenForALiveOne) {
  // The record is written by a process that then ends; its children's
  // children (here: ours) see a record naming a dead process.
  ASSERT_TRUE(InChild([] {
    if (!PublishSignature(kSig)) return false;
    std::ofstream(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qvr-test-last-record")
        << std::getenv(kResidentVariable);
    return true;
  }));
  std::string file;
  std::ifstream(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qvr-test-last-record") >> file;
  ASSERT_FALSE(file.empty());
  setenv(kResidentVariable, file.c_str(), 1);
  EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
  unlink(file.c_str());
  rmdir(file.substr(0, file.rfind('/')).c_str());
}

TEST_F(SignatureTest, ARecordAnyoneElseCouldHaveWrittenIsRefused) {
  ASSERT_TRUE(PublishSignature(kSig));
  const std::string file = Record();
  const std::string dir = file.substr(0, file.rfind('/'));
  // Readable by others: not the host's own record.
  chmod(file.c_str(), 0644);
  EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
  chmod(file.c_str(), 0600);
  // A directory others may enter.
  chmod(dir.c_str(), 0755);
  EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
  chmod(dir.c_str(), 0700);
  // A link to the record.
  const std::string link = dir + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  setenv(kResidentVariable, link.c_str(), 1);
  EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
  unlink(link.c_str());
  // A relative name, or none of ours.
  setenv(kResidentVariable, "record", 1);
  EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
  setenv(kResidentVariable, "/etc/passwd", 1);
  EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
  setenv(kResidentVariable, file.c_str(), 1);
  EXPECT_TRUE(InChild([] { return SignatureFound(kSig); }));
  if (geteuid() == 0) {
    // Another user's file, in our directory.
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(InChild([] { return SignatureFound(kSig); }));
  }
}

// The record is made only where nobody else can reach: a runtime directory
// others may write, or another user's, is passed over for a fresh one of its
// own; the record's directory and file are the user's, 0700 and 0600, however
// permissive the umask.
TEST_F(SignatureTest, TheRecordIsMadeOnlyInAPlaceOfTheUsersOwn) {
  char base[] = "/tmp/qv-runtime-XXXXXX";
  ASSERT_TRUE(mkdtemp(base));
  const std::string runtime = base;
  struct Case {
    const char* name;
    mode_t mode;
    bool used;  // the record goes under it
  };
  const Case cases[] = {
      {"private", 0700, true},
      {"writable by others", 0777, false},
      {"readable by others", 0755, false},
  };
  const mode_t mask = umask(0);
  for (const Case& c : cases) {
    chmod(runtime.c_str(), c.mode);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(PublishSignature(kSig)) << c.name;
    const std::string file = Record();
    const std::string dir = file.substr(0, file.rfind('/'));
    EXPECT_EQ(dir.rfind(runtime + "/", 0) == 0, c.used) << c.name << ": " << file;
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
    EXPECT_EQ(st.st_uid, getuid()) << c.name;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
    EXPECT_EQ(st.st_uid, getuid()) << c.name;
    RemoveSignature();
    EXPECT_NE(access(dir.c_str(), F_OK), 0) << c.name << ": the directory goes with the record";
  }
  umask(mask);
  if (geteuid() == 0) {
    // Another user's private directory is not ours to write in.
    chmod(runtime.c_str(), 0700);
    ASSERT_EQ(chown(runtime.c_str(), qv::testing::kOtherUid, qv::testing::kOtherGid), 0);
    ASSERT_TRUE(PublishSignature(kSig));
    EXPECT_NE(Record().rfind(runtime + "/", 0), 0u) << Record();
    RemoveSignature();
  }
  rmdir(runtime.c_str());
}

// Another local user can neither read the record, nor plant a file beside
// it, nor pass it off as a copy of their own.
TEST_F(SignatureTest, AnotherUserCanNeitherReadNorTakeTheRecord) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  ASSERT_TRUE(PublishSignature(kSig));
  const std::string file = Record();
  const qv::testing::ChildEnd end = qv::testing::RunInChild([&] {
    if (!qv::testing::BecomeOtherUser()) return 10;
    if (open(file.c_str(), O_RDONLY) >= 0) return 11;
    if (open(file.c_str(), O_WRONLY) >= 0) return 12;
    const std::string dir = file.substr(0, file.rfind('/'));
    if (open((dir + "/planted").c_str(), O_WRONLY | O_CREAT, 0600) >= 0) return 13;
    if (rename(file.c_str(), "/tmp/qv-taken-record") == 0) return 14;
    // The record named in their own environment is no copy of theirs.
    setenv(kResidentVariable, file.c_str(), 1);
    if (SignatureFound(kSig)) return 15;
    return 0;
  });
  EXPECT_EQ(end.status, 0) << "10: could not become the other user; 11-15: the step that got through";
  EXPECT_TRUE(InChild([] { return SignatureFound(kSig); })) << "the record is still ours, and whole";
}

// --- the host on a pseudo-terminal ----------------------------------------------------

int keyboardCalls;
void SwallowF10(InterruptFrame& f) {
  ++keyboardCalls;
  if (f.port60 != 68) f.keyTaken = true;
}

TEST(ResidentHost, RelaysTheShellUnchangedSwallowsWhatTheKeyboardVectorKeepsAndEndsWithItsStatus) {
  FakeTerminal terminal(kCols, kRows);
  ScopedEnv shell("SHELL", "/bin/sh");
  TerminalMachine machine(On(terminal));
  machine.SetVector(interrupt::kKeyboard, SwallowF10);
  keyboardCalls = 0;
  // The shell reads the first line; `read` the second, where F10 went before x.
  terminal.Type("read a; printf '[%s]\\033[31mred\\033[m\\n' \"$a\" | od -c | head -1; exit 4\r");
  terminal.Type("\x1b[21~x\r");
  EXPECT_EQ(machine.KeepResident(), 4);
  terminal.Sync();
  const std::string out = terminal.Bytes();
  EXPECT_NE(out.find("   [   x   ]"), std::string::npos) << out;
  EXPECT_GT(keyboardCalls, 0);
  EXPECT_FALSE(machine.Resident());
}

TEST(ResidentHost, TheChildsOwnBytesReachTheTerminalAsTheyWereWritten) {
  FakeTerminal terminal(kCols, kRows);
  ScopedEnv shell("SHELL", "/bin/sh");
  TerminalMachine machine(On(terminal));
  terminal.Type("printf 'a\\033[1;31mb\\033[?2004h\\342\\224\\200z\\n'; exit 0\r");
  EXPECT_EQ(machine.KeepResident(), 0);
  terminal.Sync();
  EXPECT_NE(terminal.Bytes().find("a\x1b[1;31mb\x1b[?2004h\xe2\x94\x80z"), std::string::npos);
  // The paste mode the child left on is off again at the end.
  const std::string out = terminal.Bytes();
  EXPECT_NE(out.rfind("\x1b[?2004l"), std::string::npos);
  EXPECT_GT(out.rfind("\x1b[?2004l"), out.rfind("\x1b[?2004h"));
}

TEST(ResidentHost, TheShellRunsOnATerminalOfTheRealOnesSizeAndType) {
  FakeTerminal terminal(100, 30);
  ScopedEnv shell("SHELL", "/bin/sh");
  ScopedEnv term("TERM", "screen-256color");
  TerminalMachine machine(On(terminal));
  terminal.Type("echo \"<$TERM $(stty size)>\"; exit 0\r");
  EXPECT_EQ(machine.KeepResident(), 0);
  EXPECT_NE(terminal.Screen()->TextAt(0, 1, 40).find("<screen-256color 30 100>"), std::string::npos)
      << terminal.Bytes();
}

TEST(ResidentHost, WithoutShellSetTheShellIsBinSh) {
  FakeTerminal terminal(kCols, kRows);
  ScopedEnv shell("SHELL", nullptr);
  TerminalMachine machine(On(terminal));
  terminal.Type("echo \"<$0>\"; exit 0\r");
  EXPECT_EQ(machine.KeepResident(), 0);
  terminal.Sync();
  EXPECT_NE(terminal.Bytes().find("</bin/sh>"), std::string::npos) << terminal.Bytes();
}

// F10 runs the pop-up's terminal steps at once (no menus): what the pop-up
// does around them. Everything else passes.
ForegroundTerminal savedForeground;
size_t bytesBeforePopup, bytesInPopup;
VTermPos cursorAfterPopup;
FakeTerminal* popupTerminal;
void PopupOnF10(InterruptFrame& f) {
  if (f.port60 != 68) {
    f.keyTaken = true;
    return;
  }
  popupTerminal->Sync();
  bytesBeforePopup = popupTerminal->Bytes().size();
  savedForeground = M().SaveForeground();
  M().UseOwnTerminal();
  popupTerminal->Sync();
  bytesInPopup = popupTerminal->Bytes().size();
  M().StoreKey(0x4B00);  // Left, for the child in its cursor-key mode
  M().RestoreForeground(savedForeground);
  cursorAfterPopup = popupTerminal->Screen()->Cursor();
}

// Waits (bounded) until the terminal has received `text`.
bool Received(FakeTerminal& t, const std::string& text) {
  return t.WaitUntil([&](const std::string& bytes) { return bytes.find(text) != std::string::npos; });
}

// The host on a pseudo-terminal, installed as the machine, with a keyboard
// vector that plays a pop-up; the test runs KeepResident on a thread of its
// own and types while it runs.
class HostedPopup : public ::testing::Test {
 protected:
  HostedPopup() : terminal(kCols, kRows), shell("SHELL", "/bin/sh"), machine(On(terminal)) {
    Install(&machine);
    popupTerminal = &terminal;
  }
  ~HostedPopup() override { Install(nullptr); }

  FakeTerminal terminal;
  ScopedEnv shell;
  TerminalMachine machine;
};

TEST_F(HostedPopup, APopupTurnsTheChildsModesOffAndPutsThemAndItsCursorBack) {
  machine.SetVector(interrupt::kKeyboard, PopupOnF10);
  // Mouse with SGR reports, bracketed paste, application cursor keys, a
  // steady bar cursor, hidden, at row 6 column 11; then it reads a line raw.
  terminal.Type("stty raw -echo; printf '\033[?1002h\033[?1006h\033[?2004h\033[?1h\033[6 q\033[?25l\033[6;11Hset'; "
                "k=$(dd bs=3 count=1 2>/dev/null | od -An -c); stty sane; echo; echo \"g\"\"ot:$k\"; exit 0\r");
  int status = -1;
  std::thread host([&] { status = machine.KeepResident(); });
  EXPECT_TRUE(Received(terminal, "\x1b[6;11Hset"));
  terminal.Type("\x1b[21~");
  const bool got = Received(terminal, "got:");
  if (!got) terminal.Type("xyz");  // no key came: let the child end all the same
  host.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(status, 0);
  terminal.Sync();
  const std::string out = terminal.Bytes();
  const std::string own = out.substr(bytesBeforePopup, bytesInPopup - bytesBeforePopup);
  const std::string after = out.substr(bytesInPopup);
  EXPECT_NE(own.find("\x1b[?1002l\x1b[?1006l\x1b[?2004l"), std::string::npos) << own;
  EXPECT_NE(after.find("\x1b[?1002h\x1b[?1006h\x1b[?2004h\x1b[?1h"), std::string::npos) << after;
  EXPECT_NE(after.find("\x1b[6 q"), std::string::npos) << after;
  // After "set": the terminal brings the cursor back with the main screen.
  EXPECT_EQ(cursorAfterPopup.row, 5);
  EXPECT_EQ(cursorAfterPopup.col, 13);
  EXPECT_NE(after.find("\x1b[?25l"), std::string::npos) << after;
  EXPECT_EQ(savedForeground.cursorCol, 13);
  EXPECT_EQ(savedForeground.cursorRow, 5);
  EXPECT_FALSE(savedForeground.cursorVisible);
  // The stored Left reached the child in application cursor-key mode.
  EXPECT_NE(out.find("got: 033   O   D"), std::string::npos) << out;
}

// F10 plays a pop-up that draws a box of "#" at columns 31 to 33 of rows 11
// and 12 of the 80x25 area (the terminal's own, at 80x25) and closes it, or
// keeps it with popupKeepsBox.
bool popupKeepsBox;
std::string bytesOfPopup;
void PopupWithBoxOnF10(InterruptFrame& f) {
  if (f.port60 != 68) {
    f.keyTaken = true;
    return;
  }
  popupTerminal->Sync();
  bytesBeforePopup = popupTerminal->Bytes().size();
  savedForeground = M().SaveForeground();
  M().UseOwnTerminal();
  for (int row = 11; row <= 12; ++row) {
    for (int col = 31; col <= 33; ++col) M().Screen().Put(row * kCols + col, '#', 0x1F);
  }
  M().Flush();
  if (!popupKeepsBox) M().Screen().Clear();
  M().RestoreForeground(savedForeground);
  popupTerminal->Sync();
  bytesOfPopup = popupTerminal->Bytes().substr(bytesBeforePopup);
  cursorAfterPopup = popupTerminal->Screen()->Cursor();
}

struct BoxCase {
  const char* name;
  const char* term;
  const char* screen;  // what the child writes first ("" or the alternate screen)
  const char* after;   // and last (leaving the cursor where it was)
  bool keep;
  bool aside;  // the pop-up draws on the terminal's alternate screen
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

const BoxCase kBoxCases[] = {
    {"OverTheMainScreenOnTheAlternateOne", "xterm-256color", "", "", false, true},
    {"AKeptBoxOnTheMainScreenAfter", "xterm-256color", "", "", true, true},
    // The terminal's restore of the cursor brings origin mode back too: the
    // kept box is still drawn where it was.
    {"AKeptBoxOverAChildInOriginMode", "xterm-256color", "", "\\033[5;25r\\033[?6h\\033[16;10H", true, true},
    {"OverAChildOnTheAlternateScreenOnIt", "xterm-256color", "\\033[?1049h", "", false, false},
    {"WithoutAnAlternateScreenOnTheMainOne", "vt100", "", "", false, false},
};

class HostedPopupBoxes : public ::testing::TestWithParam<BoxCase> {};

// The child's text under the box and beside it, and its cursor, are as it
// left them after the pop-up; the box only where it is kept.
TEST_P(HostedPopupBoxes, TheChildsScreenComesBackWithTheBoxOnlyWhereKept) {
  const BoxCase& c = GetParam();
  FakeTerminal terminal(kCols, kRows);
  ScopedEnv shell("SHELL", "/bin/sh");
  TerminalMachine::Options o = On(terminal);
  o.term = c.term;
  TerminalMachine machine(o);
  Install(&machine);
  popupTerminal = &terminal;
  popupKeepsBox = c.keep;
  machine.SetVector(interrupt::kKeyboard, PopupWithBoxOnF10);
  terminal.Type(std::string("stty raw -echo; printf '") + c.screen +
                "\\033[12;30Habcdefg\\033[20;5Hre''ady" + c.after + "'; dd bs=1 count=1 >/dev/null 2>&1; stty sane; exit 0\r");
  int status = -1;
  std::thread host([&] { status = machine.KeepResident(); });
  EXPECT_TRUE(Received(terminal, "ready"));
  terminal.Type("\x1b[21~");
  terminal.Type("x");
  host.join();
  Install(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bytesOfPopup.find("\x1b[?1049h") == 0, c.aside) << bytesOfPopup;
  EXPECT_EQ(cursorAfterPopup.row, 19);
  EXPECT_EQ(cursorAfterPopup.col, 9);
  // What the screen showed right after the pop-up, from the bytes up to then.
  VirtualTerminal after(kCols, kRows, true);
  after.Feed(terminal.Bytes().substr(0, bytesBeforePopup + bytesOfPopup.size()));
  EXPECT_EQ(after.TextAt(29, 11, 7), c.keep ? "ab###fg" : "abcdefg");
  EXPECT_EQ(after.TextAt(29, 12, 7), c.keep ? "  ###  " : "       ");
  EXPECT_EQ(after.TextAt(4, 19, 5), "ready");
}

INSTANTIATE_TEST_SUITE_P(Terminals, HostedPopupBoxes, ::testing::ValuesIn(kBoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

// A terminal whose save of the cursor with the alternate screen is the one
// DECSC fills (libvterm's, as xterm's) still has the child's own saved
// cursor after a pop-up: the child's restore goes where it saved, in its pen.
TEST(ResidentHost, TheChildsSavedCursorOutlivesThePopup) {
  FakeTerminal terminal(kCols, kRows);
  ScopedEnv shell("SHELL", "/bin/sh");
  TerminalMachine machine(On(terminal));
  Install(&machine);
  popupTerminal = &terminal;
  popupKeepsBox = false;
  machine.SetVector(interrupt::kKeyboard, PopupWithBoxOnF10);
  terminal.Type("stty raw -echo; printf '\\033[4;7H\\033[31m\\0337\\033[m\\033[20;5Hre''ady'; "
                "dd bs=1 count=1 >/dev/null 2>&1; printf '\\0338X\\033[m'; stty sane; exit 0\r");
  int status = -1;
  std::thread host([&] { status = machine.KeepResident(); });
  EXPECT_TRUE(Received(terminal, "ready"));
  terminal.Type("\x1b[21~");
  terminal.Type("x");
  host.join();
  Install(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bytesOfPopup.find("\x1b[?1049h"), 0u) << bytesOfPopup;
  const std::unique_ptr<VirtualTerminal> screen = terminal.Screen();
  EXPECT_EQ(screen->GlyphAt(6, 3), "X");
  VTermColor red = screen->CellAt(6, 3).fg;
  EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&red) && red.indexed.idx == 1);
  EXPECT_EQ(cursorAfterPopup.row, 19);
  EXPECT_EQ(cursorAfterPopup.col, 9);
}

std::atomic<int> ticks, idles;
std::atomic<bool> ticksAsked;
void CountTick(InterruptFrame& f) {
  ++ticks;
  f.awaitTick = ticksAsked;
}
void CountIdle(InterruptFrame& f) {
  ++idles;
  f.awaitTick = ticksAsked;
}
// F10 asks for ticks, as the Hot Key asks for a pop-up.
void AskTicksOnF10(InterruptFrame& f) {
  if (f.port60 != 68) {
    f.keyTaken = true;
    return;
  }
  ticksAsked = true;
  f.awaitTick = true;
}

// Waits (bounded) until `n` more ticks have come.
bool TicksPass(int n) {
  const int until = ticks + n;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ticks < until) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits (bounded) until `done` holds.
template <class F>
bool WaitUntil(F done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// Lets a child blocked on `read <&3` go on. The child holds the FIFO open for
// reading and writing from its start, so a line written here waits in it until
// the child reads it, and no read of the child's ever meets the end of a writer
// before it (a writer that closed late once let the read after its own go on).
// Never blocks: with the child gone there is no reader, and the open fails.
bool Release(const std::string& fifo) {
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool wrote = write(fd, "\n", 1) == 1;
  close(fd);
  return wrote;
}

TEST(ResidentHost, TicksComeOnlyWhileAHandlerAwaitsOneTheIdleCallOnlyWhenTheChildIsQuietBetweenSequences) {
  FakeTerminal terminal(kCols, kRows);
  ScopedEnv shell("SHELL", "/bin/sh");
  TerminalMachine machine(On(terminal));
  machine.SetVector(interrupt::kTimer, CountTick);
  machine.SetVector(interrupt::kIdle, CountIdle);
  machine.SetVector(interrupt::kKeyboard, AskTicksOnF10);
  ticks = idles = 0;
  ticksAsked = false;
  char dir[] = "/tmp/qv-ticks-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string fifo = std::string(dir) + "/go";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A while with nothing asked; then a title string longer than the host
  // holds back, left open while the child waits; then closed, and the child
  // waits again; then a while with the ticks no longer asked.
  // Each marker is split by quotes, so the command line's echo is not taken
  // for it, and is written after the read before it ended: each Release
  // meets the read after it.
  terminal.Type("exec 3<>" + fifo + "; stty -echo; sleep 0.3; echo '<sl''ept>'; read z <&3; printf '\\033]0;'; "
                "head -c 5000 /dev/zero | tr '\\0' a; read x <&3; printf '\\007<clo''sed>'; read y <&3; "
                "sleep 0.3; echo '<aga''in>'; read w <&3; exit 0\r");
  int status = -1;
  std::thread host([&] { status = machine.KeepResident(); });
  const bool slept = Received(terminal, "<slept>");
  const int ticksIdle = ticks;
  terminal.Type("\x1b[21~");
  const bool asked = TicksPass(2);
  const bool released1 = Release(fifo);
  const bool open = Received(terminal, std::string(4000, 'a'));
  // Ticks while the title is still open (the host saw all of it by the second).
  const bool ticked = TicksPass(2);
  const int idlesBefore = idles;
  const bool tickedInside = TicksPass(6);
  const int idlesInside = idles - idlesBefore;
  const bool released2 = Release(fifo);
  const bool closed = Received(terminal, "<closed>");
  const bool tickedAfter = TicksPass(6);
  const int idlesAfter = idles - idlesBefore - idlesInside;
  // No longer asked: the tick after that is the last.
  ticksAsked = false;
  const bool tickedLast = TicksPass(1);
  const int ticksLast = ticks;
  const bool released3 = Release(fifo);
  const bool again = Received(terminal, "<again>");
  const int ticksAfter = ticks;
  const bool released4 = Release(fifo);
  host.join();
  unlink(fifo.c_str());
  rmdir(dir);
  EXPECT_TRUE(released1 && released2 && released3 && released4);
  EXPECT_TRUE(slept && open && closed && again) << terminal.Bytes();
  EXPECT_TRUE(asked && ticked && tickedInside && tickedAfter && tickedLast);
  EXPECT_EQ(ticksIdle, 0) << "ticks while nothing awaited one";
  EXPECT_EQ(idlesInside, 0);
  EXPECT_GT(idlesAfter, 0);
  EXPECT_EQ(ticksAfter, ticksLast) << "ticks once no handler awaited one";
  EXPECT_EQ(status, 0);
}

// F10: a pop-up in which a key is typed that the menus never read.
void PopupTypedAhead(InterruptFrame& f) {
  if (f.port60 != 68) {
    f.keyTaken = true;
    return;
  }
  const ForegroundTerminal saved = M().SaveForeground();
  M().UseOwnTerminal();
  popupTerminal->Type("q");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!M().KeyWaiting() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  M().RestoreForeground(saved);
}

TEST_F(HostedPopup, AKeyTypedAheadOfThePopupsCloseReachesTheChild) {
  machine.SetVector(interrupt::kKeyboard, PopupTypedAhead);
  terminal.Type("stty raw -echo; printf rea\"\"dy; k=$(dd bs=1 count=1 2>/dev/null); stty sane; echo \"<$k>\"; exit 0\r");
  int status = -1;
  std::thread host([&] { status = machine.KeepResident(); });
  EXPECT_TRUE(Received(terminal, "ready"));
  terminal.Type("\x1b[21~");
  const bool got = Received(terminal, "<q>");
  if (!got) terminal.Type("x");
  host.join();
  EXPECT_TRUE(got) << terminal.Bytes();
  EXPECT_EQ(status, 0);
}

struct KeySeen {
  uint8_t make, shift;
  bool operator==(const KeySeen&) const = default;
};
std::vector<KeySeen> functionKeysSeen;
// Swallows the function keys (recording them), passes everything else.
void RecordFunctionKeys(InterruptFrame& f) {
  if ((f.port60 >= 59 && f.port60 <= 68) || f.port60 == 87 || f.port60 == 88) {
    functionKeysSeen.push_back({f.port60, f.shiftFlags});
    return;
  }
  f.keyTaken = true;
}

struct EncodingCase {
  const char* name;
  const char* term;
  std::string bytes;  // as that terminal sends the key
  KeySeen seen;
};
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

constexpr uint8_t kNum = shift::kNumLock;
const EncodingCase kEncodings[] = {
    {"LegacyF1", "xterm-256color", "\x1bOP", {59, kNum}},
    {"LegacyF10", "xterm-256color", "\x1b[21~", {68, kNum}},
    {"LegacyF12", "xterm-256color", "\x1b[24~", {88, kNum}},
    {"XtermModifiersAltF5", "xterm-256color", "\x1b[15;3~", {63, uint8_t(kNum | shift::kAlt)}},
    {"XtermModifiersCtrlF1", "xterm-256color", "\x1b[1;5P", {59, uint8_t(kNum | shift::kCtrl)}},
    {"XtermModifiersShiftF10", "xterm-256color", "\x1b[21;2~", {68, uint8_t(kNum | shift::kLeftShift | shift::kRightShift)}},
    {"KittyF3", "xterm-256color", "\x1b[13~", {61, kNum}},
    {"KittyAltF10", "xterm-256color", "\x1b[21;3~", {68, uint8_t(kNum | shift::kAlt)}},
    {"LinuxConsoleF1", "linux", "\x1b[[A", {59, kNum}},
    {"LinuxConsoleF5", "linux", "\x1b[[E", {63, kNum}},
    {"LinuxConsoleF10", "linux", "\x1b[21~", {68, kNum}},
};

class HostKeyEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(HostKeyEncodings, TheKeyboardVectorSeesTheKeysMakeCodeAndShiftByte) {
  const EncodingCase& c = GetParam();
  FakeTerminal terminal(kCols, kRows);
  ScopedEnv shell("SHELL", "/bin/sh");
  TerminalMachine::Options o = On(terminal);
  o.term = c.term;
  TerminalMachine machine(o);
  machine.SetVector(interrupt::kKeyboard, RecordFunctionKeys);
  functionKeysSeen.clear();
  // The key goes before the shell's command: swallowed, it leaves the command whole.
  terminal.Type(c.bytes);
  terminal.Type("exit 6\r");
  EXPECT_EQ(machine.KeepResident(), 6);
  ASSERT_EQ(functionKeysSeen.size(), 1u);
  EXPECT_EQ(functionKeysSeen[0].make, c.seen.make);
  EXPECT_EQ(functionKeysSeen[0].shift, c.seen.shift);
}

INSTANTIATE_TEST_SUITE_P(Terminals, HostKeyEncodings, ::testing::ValuesIn(kEncodings),
                         [](const ::testing::TestParamInfo<EncodingCase>& i) { return std::string(i.param.name); });

// --- keys around the Hot Key -------------------------------------------------------------

// The host on a pseudo-terminal, its KeepResident on a thread, the shell at
// its prompt once Start returns.
class RunningHost : public ::testing::Test {
 protected:
  RunningHost() : terminal(kCols, kRows), shell("SHELL", "/bin/sh"), machine(On(terminal)) {
    Install(&machine);
    popupTerminal = &terminal;
  }
  ~RunningHost() override {
    if (host.joinable()) host.join();
    Install(nullptr);
  }
  // Markers in what the child writes are split by quotes in the command
  // line, so that its echo is not taken for them.
  bool Start() {
    host = std::thread([this] { status = machine.KeepResident(); });
    terminal.Type("echo '<rea''dy>'\r");
    return Received(terminal, "<ready>");
  }
  // Ends the shell (the line typed first ends whatever it was reading) and the host.
  void End() {
    terminal.Type("\rexit 0\r");
    host.join();
  }

  FakeTerminal terminal;
  ScopedEnv shell;
  TerminalMachine machine;
  std::thread host;
  int status = -1;
};

std::atomic<bool> popupAsked;
std::vector<uint16_t> popupRead;
void AskPopupOnF10(InterruptFrame& f) {
  if (f.port60 != 68) {
    f.keyTaken = true;
    return;
  }
  popupAsked = true;
  f.awaitTick = true;
}
// The tick after the request runs the pop-up: it reads three keys (bounded in time).
void PopupReadingThreeKeys(InterruptFrame&) {
  if (!popupAsked.exchange(false)) return;
  const ForegroundTerminal saved = M().SaveForeground();
  M().UseOwnTerminal();
  for (int i = 0; i < 400 && popupRead.size() < 3; ++i) {
    if (M().KeyWaiting()) {
      popupRead.push_back(M().ReadKey().value);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  M().RestoreForeground(saved);
}

TEST_F(RunningHost, KeysThatCameWithTheHotKeyWaitForThePopupWhichReadsThem) {
  machine.SetVector(interrupt::kKeyboard, AskPopupOnF10);
  machine.SetVector(interrupt::kTimer, PopupReadingThreeKeys);
  popupAsked = false;
  popupRead.clear();
  ASSERT_TRUE(Start());
  terminal.Type("read line; echo \"go\"\"t:[$line]\"\r");
  // F10 and three keys in one write, as a paste or a fast typist sends them.
  terminal.Type("\x1b[21~xy\r");
  const bool read = WaitUntil([] { return popupRead.size() >= 3; });
  terminal.Type("z\r");
  const bool got = Received(terminal, "got:[");
  End();
  EXPECT_TRUE(read);
  EXPECT_EQ(popupRead, (std::vector<uint16_t>{0x2D78, 0x1579, 0x1C0D}));
  EXPECT_TRUE(got);
  EXPECT_NE(terminal.Bytes().find("got:[z]"), std::string::npos) << terminal.Bytes();
  EXPECT_EQ(status, 0);
}

TEST_F(RunningHost, AHotKeySplitAcrossTwoReadsIsStillTheHotKey) {
  machine.SetVector(interrupt::kKeyboard, RecordFunctionKeys);
  functionKeysSeen.clear();
  ASSERT_TRUE(Start());
  terminal.Type("stty -echo; read line; echo \"go\"\"t:[$line]\"\r");
  ASSERT_TRUE(Received(terminal, "stty -echo"));
  // Well inside the wait for a sequence's rest.
  terminal.Type("\x1b[2");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  terminal.Type("1~");
  terminal.Type("w\r");
  const bool got = Received(terminal, "got:[");
  End();
  EXPECT_TRUE(got);
  EXPECT_NE(terminal.Bytes().find("got:[w]"), std::string::npos) << terminal.Bytes();
  ASSERT_EQ(functionKeysSeen.size(), 1u);
  EXPECT_EQ(functionKeysSeen[0].make, 68);
}

// Shift-F3 as a terminal with modifier reporting sends it is ESC [ 1 ; 2 R,
// which is also the answer to a cursor position query at row 1, column 2.
TEST_F(RunningHost, AnAnswerToTheChildsPositionQueryIsTheChildsEvenWhereItReadsAsAKey) {
  machine.SetVector(interrupt::kKeyboard, RecordFunctionKeys);
  functionKeysSeen.clear();
  ASSERT_TRUE(Start());
  terminal.Type("stty raw -echo min 0 time 50; printf '\\033[6n'; a=$(dd bs=6 count=1 2>/dev/null | od -An -c | tr -d ' '); "
                "stty sane; echo \"go\"\"t:[$a]\"\r");
  ASSERT_TRUE(Received(terminal, "\x1b[6n"));
  terminal.Type("\x1b[1;2R");
  const bool got = Received(terminal, "got:[");
  EXPECT_NE(terminal.Bytes().find("got:[033[1;2R]"), std::string::npos) << terminal.Bytes();
  EXPECT_TRUE(functionKeysSeen.empty());
  // Unasked, the same bytes are the key.
  terminal.Type("\x1b[1;2R");
  const bool key = WaitUntil([] { return !functionKeysSeen.empty(); });
  End();
  EXPECT_TRUE(got);
  EXPECT_TRUE(key);
  ASSERT_EQ(functionKeysSeen.size(), 1u);
  EXPECT_EQ(functionKeysSeen[0].make, 61);
}

}  // namespace
}  // namespace qv::platform
