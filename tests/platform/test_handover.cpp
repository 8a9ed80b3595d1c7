// Keys left in the keyboard buffer when the program ends, handed to the shell
// as the bytes a terminal sends for them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "platform/scoped_env.h"
#include "platform/testmachine/test_machine.h"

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

// A scratch directory with QVR_KEYS_FILE pointing into it.
class HandKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvr-handover-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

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

  fs::path dir;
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

}  // namespace
}  // namespace qv::platform
