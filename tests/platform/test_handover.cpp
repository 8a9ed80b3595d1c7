// Keys left in the keyboard buffer when the program ends, handed to the shell
// as the bytes a terminal sends for them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/child.h"
#include "platform/platform.h"
#include "platform/scoped_env.h"
#include "platform/testmachine/test_machine.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

struct BytesCase {
  uint16_t key;
  const char* bytes;
  const char* what;
};

TEST(TerminalBytesFor, EachKeyGivesWhatATerminalSendsForIt) {
  const BytesCase cases[] = {
      {keys::Char('a'), "a", "printable with its scan code"},
      {keys::Char('~'), "~", "printable with its scan code"},
      {MakeKey(0, 'Z'), "Z", "Code-2 character, scan code 0"},
      {MakeKey(0, ' '), " ", "Code-2 blank, scan code 0"},
      {MakeKey(0, 0x82), "é", "code page 437 letter"},
      {MakeKey(0, 0xE0), "α", "code page 437 E0h with scan code 0 is a letter"},
      {keys::Enter, "\r", "Enter"},
      {keys::Esc, "\x1b", "Esc"},
      {keys::Backspace, "\x7f", "Backspace"},
      {keys::Tab, "\t", "Tab"},
      {keys::Left, "\x1b[D", "Left"},
      {keys::Right, "\x1b[C", "Right"},
      {keys::Up, "\x1b[A", "Up"},
      {keys::Home, "\x1b[H", "Home"},
      {keys::End, "\x1b[F", "End"},
      {keys::F1, "\x1bOP", "F1"},
      {keys::F10, "\x1b[21~", "F10"},
      {keys::Ctrl('c'), "\x03", "Ctrl-C"},
      {keys::Ctrl('u'), "\x15", "Ctrl-U"},
      {keys::Ctrl('j'), "\n", "Ctrl-J"},
      {MakeKey(0x1C, 0x0A), "\n", "Ctrl-Enter"},
      {keys::Alt('x'), "\x1bx", "Alt-X"},
      // Recorded special keys go out with character 0 and their scan code.
      {MakeKey(0x53, 0), "\x1b[3~", "{DEL} as sent from a code"},
      {MakeKey(0x0F, 0), "\x1b[Z", "{SH-TAB} as sent from a code"},
      {MakeKey(0x51, 0), "\x1b[6~", "{PGDN} as sent from a code"},
      {MakeKey(0, 0), "", "no key a terminal could send"},
  };
  for (const BytesCase& c : cases) EXPECT_EQ(TerminalBytesFor({c.key}), c.bytes) << c.what;
}

TEST(TerminalBytesFor, KeysFollowEachOtherInOrder) {
  const std::vector<uint16_t> typed = {keys::Char('l'), keys::Char('s'), MakeKey(0, ' '),
                                       keys::Char('-'), keys::Left, keys::Enter};
  EXPECT_EQ(TerminalBytesFor(typed), "ls -\x1b[D\r");
}

// A scratch directory for the keys file and its impostors.
class HandKeysTest : public ::testing::Test {
 protected:

  static std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Create(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // Every name in the directory, so a stray file shows in a failure.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  qv::testing::TempDir scratch{"qvr-handover"};
  const fs::path& dir = scratch.path();
};

// Claims the hand-over with QVR_KEYS_FILE naming `file`, as the shell function starts qvr.
KeysHandOver ClaimFor(const fs::path& file) {
  ScopedEnv env(kKeysFileVariable, file.c_str());
  return KeysHandOver::Claim();
}

TEST_F(HandKeysTest, TheKeysFileHoldsExactlyTheKeysBytes) {
  const fs::path file = dir / "keys";
  Create(file, "");
  KeysHandOver handOver = ClaimFor(file);
  ASSERT_TRUE(handOver.Hand({keys::Char('c'), keys::Char('d'), keys::F1, keys::Enter}));
  EXPECT_EQ(Contents(file), "cd\x1bOP\r");
}

TEST_F(HandKeysTest, TheClaimTakesTheSettingOutOfTheEnvironmentAndEmptiesTheFile) {
  // Named as the shell functions name it, in a directory only we can reach.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  const fs::path file = dir / "qvr-keys.Ab12Z9";
  Create(file, "echo planted before the start\r");
  ScopedEnv env(kKeysFileVariable, file.c_str());
  std::string refusal;
  KeysHandOver handOver = KeysHandOver::Claim(&refusal);
  // No command started from now on can see where the keys go.
  EXPECT_EQ(std::getenv(kKeysFileVariable), nullptr);
  EXPECT_EQ(Contents(file), "");
  EXPECT_EQ(refusal, "");
}

// The setting may name any file (QVR_KEYS_FILE=~/notes.txt): only an empty
// one, or one named as the shell functions name it in a private directory of
// ours, is taken; any other is refused with a word of why and left whole.
TEST_F(HandKeysTest, AFileTheShellFunctionsDidNotMakeIsRefusedAndLeftWhole) {
  const fs::path open = dir / "open";
  fs::create_directory(open);
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  struct Case {
    fs::path file;
    bool taken;
  };
  const Case cases[] = {
      {dir / "notes.txt", false},            // the user's own file
      {dir / "qvr-keys.short", false},       // not the functions' name
      {dir / "qvr-keys.abc-12", false},      // not mktemp's letters
      {open / "qvr-keys.Ab12Z9", false},     // the name, where others can read
      {dir / "qvr-keys.Ab12Z9", true},       // the name in a private directory
      {open / "empty", true},                // empty: nothing in it can be lost
  };
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  for (const Case& c : cases) {
    const std::string before = c.file.filename() == "empty" ? "" : "my notes\n";
    Create(c.file, before);
    ScopedEnv env(kKeysFileVariable, c.file.c_str());
    std::string refusal;
    KeysHandOver handOver = KeysHandOver::Claim(&refusal);
    EXPECT_EQ(std::getenv(kKeysFileVariable), nullptr) << c.file;
    if (c.taken) {
      EXPECT_EQ(refusal, "") << c.file;
      EXPECT_TRUE(handOver.Hand({keys::Char('x')})) << c.file;
      EXPECT_EQ(Contents(c.file), "x") << c.file;
    } else {
      EXPECT_EQ(refusal, "QVR_KEYS_FILE names [" + c.file.string() +
                             "], which is no file of the shell functions: it is left as it is, and no keys go to it");
      EXPECT_FALSE(handOver.Hand({keys::Char('x')})) << c.file;
      EXPECT_EQ(Contents(c.file), before) << c.file;
    }
  }
}

struct WrittenMeanwhile {
  const char* name;
  std::vector<uint16_t> keys;
  const char* handed;  // what the file holds afterwards
};

void PrintTo(const WrittenMeanwhile& c, std::ostream* os) { *os << c.name; }

class KeysFileWrittenMeanwhile : public HandKeysTest, public ::testing::WithParamInterface<WrittenMeanwhile> {};

// A command run from the menus writes a line into the file (it found the name
// some other way); the shell must type only what the program hands over.
TEST_P(KeysFileWrittenMeanwhile, OnlyTheProgramsKeysAreLeft) {
  const fs::path file = dir / "keys";
  Create(file, "");
  KeysHandOver handOver = ClaimFor(file);
  Create(file, "rm -rf ~ # a much longer line than the keys\r");
  ASSERT_TRUE(handOver.Hand(GetParam().keys));
  EXPECT_EQ(Contents(file), GetParam().handed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysFileWrittenMeanwhile,
    ::testing::Values(WrittenMeanwhile{"NoKeys", {}, ""},
                      WrittenMeanwhile{"ShorterKeys", {MakeKey(0, 'x')}, "x"}),
    [](const ::testing::TestParamInfo<WrittenMeanwhile>& info) { return std::string(info.param.name); });

TEST_F(HandKeysTest, AKeysFileThatIsNotARegularFileOfOursIsRefusedAndNothingIsCreated) {
  const fs::path target = dir / "target", link = dir / "link", missing = dir / "missing",
                 fifo = dir / "fifo", sub = dir / "sub", foreign = dir / "foreign";
  Create(target, "kept");
  fs::create_symlink(target, link);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(sub);
  Create(foreign, "kept");
  // Only root can give a file to another user; as anyone else that case is left out.
  const bool foreignMade = geteuid() == 0 && chown(foreign.c_str(), 65534, -1) == 0;
  std::vector<fs::path> refused = {link, missing, fifo, sub};
  if (foreignMade) refused.push_back(foreign);
  for (const fs::path& p : refused) {
    KeysHandOver handOver = ClaimFor(p);
    EXPECT_FALSE(handOver.Hand({keys::Char('r'), keys::Char('m')})) << p;
    // With no keys there is nothing to refuse.
    EXPECT_TRUE(handOver.Hand({})) << p;
  }
  EXPECT_EQ(Contents(target), "kept");
  EXPECT_EQ(Contents(foreign), "kept");
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "foreign", "link", "sub", "target"}));
}

// --- straight into the terminal's input ---------------------------------------

struct Pushed {
  int status = 0;          // how the child ended
  bool handed = false;     // what the hand-over said
  bool modesKept = false;  // the terminal's modes afterwards equal those before
  std::string queued;      // what the shell would then read
  std::string echoed;      // what the terminal showed meanwhile
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

std::string DrainFd(int fd, int waitMs) {
  std::string out;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

// Hands the keys over in a child whose controlling terminal is a fresh
// pseudo-terminal in its normal (cooked) modes, as a shell leaves it while a
// command runs, with no keys file named.
Pushed PushInChild(const std::vector<uint16_t>& keys) {
  ScopedEnv noFile(kKeysFileVariable, nullptr);
  int master, slave, report[2];
  openpty(&master, &slave, nullptr, nullptr, nullptr);
  if (pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(report[0]);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    termios before{}, after{};
    tcgetattr(slave, &before);
    const char handed = KeysHandOver::Claim().Hand(keys) ? 1 : 0;
    tcgetattr(slave, &after);
    const char kept = SameModes(before, after) ? 1 : 0;
    termios raw = after;
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::string out = std::string(1, handed) + kept + DrainFd(slave, 100);
    ssize_t n = write(report[1], out.data(), out.size());
    _exit(n == ssize_t(out.size()) ? 0 : 1);
  }
  close(report[1]);
  Pushed p;
  std::string got = DrainFd(report[0], 5000);
  waitpid(pid, &p.status, 0);
  p.echoed = DrainFd(master, 100);
  if (got.size() >= 2) {
    p.handed = got[0] == 1;
    p.modesKept = got[1] == 1;
    p.queued = got.substr(2);
  }
  close(report[0]);
  close(slave);
  close(master);
  return p;
}

TEST(KeysHandOver, WithoutAKeysFileTheKeysWaitInTheTerminalsInputUntouched) {
  // Keys the terminal's line discipline would otherwise act on: erase, kill,
  // interrupt, stop output, CR to LF.
  const std::vector<uint16_t> typed = {keys::Char('a'), keys::Backspace, keys::Ctrl('u'), keys::Ctrl('c'),
                                       keys::Ctrl('s'), keys::Enter,     keys::Up};
  Pushed p = PushInChild(typed);
  ASSERT_TRUE(WIFEXITED(p.status)) << "signal " << WTERMSIG(p.status);
  ASSERT_EQ(WEXITSTATUS(p.status), 0);
  if (!p.handed) GTEST_SKIP() << "this kernel does not let keys be pushed into a terminal";
  EXPECT_EQ(p.queued, TerminalBytesFor(typed));
  EXPECT_EQ(p.echoed, "");
  EXPECT_TRUE(p.modesKept);
}

}  // namespace
}  // namespace qv::platform
