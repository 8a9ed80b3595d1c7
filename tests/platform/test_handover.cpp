// Keys left in the keyboard buffer when the program ends, handed to the shell
// as the bytes a terminal sends for them.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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

TEST_F(HandKeysTest, TheKeysFileHoldsExactlyTheKeysBytes) {
  const fs::path file = dir / "keys";
  Create(file, "");
  ScopedEnv env("QVR_KEYS_FILE", file.c_str());
  ASSERT_TRUE(HandKeysToShell({keys::Char('c'), keys::Char('d'), keys::F1, keys::Enter}));
  EXPECT_EQ(Contents(file), "cd\x1bOP\r");
}

TEST_F(HandKeysTest, WhatTheKeysFileHeldBeforeIsReplaced) {
  const fs::path file = dir / "keys";
  Create(file, "an older and much longer run of keys");
  ScopedEnv env("QVR_KEYS_FILE", file.c_str());
  ASSERT_TRUE(HandKeysToShell({MakeKey(0, 'x')}));
  EXPECT_EQ(Contents(file), "x");
}

TEST_F(HandKeysTest, AKeysFileThatIsMissingOrASymlinkIsRefusedAndNothingIsCreated) {
  const fs::path target = dir / "target", link = dir / "link", missing = dir / "missing";
  Create(target, "");
  fs::create_symlink(target, link);
  for (const fs::path& p : {link, missing}) {
    ScopedEnv env("QVR_KEYS_FILE", p.c_str());
    EXPECT_FALSE(HandKeysToShell({keys::Char('r'), keys::Char('m')})) << p;
  }
  EXPECT_EQ(Contents(target), "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"link", "target"}));
}

TEST_F(HandKeysTest, NoKeysIsSuccessAndWritesNothing) {
  const fs::path file = dir / "keys", missing = dir / "missing";
  Create(file, "left alone");
  {
    ScopedEnv env("QVR_KEYS_FILE", file.c_str());
    EXPECT_TRUE(HandKeysToShell({}));
  }
  EXPECT_EQ(Contents(file), "left alone");
  {
    // Not even opened: a missing file is no failure when there is nothing to hand over.
    ScopedEnv env("QVR_KEYS_FILE", missing.c_str());
    EXPECT_TRUE(HandKeysToShell({}));
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"keys"});
}

// --- straight into the terminal's input ---------------------------------------

struct Pushed {
  int status = 0;          // how the child ended
  bool handed = false;     // what HandKeysToShell said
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
  ScopedEnv noFile("QVR_KEYS_FILE", nullptr);
  int master, slave, report[2];
  openpty(&master, &slave, nullptr, nullptr, nullptr);
  if (pipe(report) != 0) {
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
    const char handed = HandKeysToShell(keys) ? 1 : 0;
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

TEST(HandKeysToShell, WithoutAKeysFileTheKeysWaitInTheTerminalsInputUntouched) {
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
