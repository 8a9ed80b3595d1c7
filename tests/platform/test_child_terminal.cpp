// What the program underneath (a command, or the resident host's shell) is
// told of its terminal and gets through it: its size after the real terminal
// is resized, and every key typed while it is not reading.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/fake_terminal.h"
#include "platform/scoped_env.h"
#include "platform/terminal/terminal_machine.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

using testing::FakeTerminal;
using testing::On;
using testing::PrintedText;
using testing::ScopedEnv;

// Waits (bounded) until `marker` has reached the terminal.
bool Shown(FakeTerminal& t, const std::string& marker) {
  return t.WaitUntil([&](const std::string& bytes) { return PrintedText(bytes).find(marker) != std::string::npos; });
}

// The child under test runs a script file (a job of its own under the
// resident shell, which gets the signals its terminal sends): as a command of
// RunCommand, or typed into the shell the resident host keeps. The result is
// its exit status. A command has the 80x25 screen's place (no more of a
// larger terminal), the resident shell the whole terminal: each is told its
// size after the terminal becomes 100x24.
struct ChildCase {
  const char* name;
  int (*run)(TerminalMachine&, FakeTerminal&, const std::string& scriptFile);
  const char* sizeAfterResize;  // as stty size says it
};
void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.name; }

int AsCommand(TerminalMachine& m, FakeTerminal&, const std::string& file) { return m.RunCommand("sh " + file); }
int AsResidentShell(TerminalMachine& m, FakeTerminal& t, const std::string& file) {
  t.Type("sh " + file + "; exit 0\r");
  return m.KeepResident();
}

class ChildTerminalTest : public ::testing::TestWithParam<ChildCase> {
 protected:
  ChildTerminalTest() : terminal(kCols, kRows), shell("SHELL", "/bin/sh"), machine(On(terminal)) {}
  // Runs `script` in the child; bounded waits inside it keep a fault from hanging the test.
  int Run(const std::string& script) {
    const std::string file = (dir.path() / "child.sh").string();
    std::ofstream(file) << script << "\n";
    return GetParam().run(machine, terminal, file);
  }
  ::qv::testing::TempDir dir{"qvr-child"};
  FakeTerminal terminal;
  ScopedEnv shell;
  TerminalMachine machine;
};

// The marker is written as re""ady so that the echo of the typed line is not it.
TEST_P(ChildTerminalTest, IsToldItsNewSizeRowsAndColumnsAfterAResize) {
  std::thread resizer([this] {
    if (!Shown(terminal, "ready")) return;
    terminal.SetSize(100, 24);
    kill(getpid(), SIGWINCH);
  });
  const int status = Run(
      "trap 'echo \"<$(stty size)>\"; exit 0' WINCH\n"
      "echo re\"\"ady\n"
      "i=0; while [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done");
  resizer.join();
  EXPECT_EQ(status, 0);
  terminal.Sync();
  const std::string want = std::string("<") + GetParam().sizeAfterResize + ">";
  EXPECT_NE(PrintedText(terminal.Bytes()).find(want), std::string::npos) << want << " in " << PrintedText(terminal.Bytes());
}

TEST_P(ChildTerminalTest, EveryKeyTypedWhileItDoesNotReadArrives) {
  // Far more than the child's terminal holds while it sleeps (4 KB in its
  // line discipline, some 64 KB in the kernel's buffers): the rest waits in
  // the host.
  std::string typed;
  for (int i = 0; typed.size() < 150'000; ++i) typed += "line" + std::to_string(i) + "\r";
  std::thread typist([&] {
    if (!Shown(terminal, "ready")) return;
    for (size_t at = 0; at < typed.size(); at += 4096) terminal.Type(typed.substr(at, 4096));
    terminal.Type("end\r");
  });
  const std::string count = std::to_string(typed.size() + 4);
  const int status = Run("stty raw -echo\necho re\"\"ady\nsleep 1\n"
                         "n=$(timeout --foreground 10 dd bs=1 count=" + count + " 2>/dev/null | wc -c)\n"
                         "stty sane\necho \"<got $n>\"");
  typist.join();
  EXPECT_EQ(status, 0);
  terminal.Sync();
  const std::string want = "<got " + count + ">";
  const std::string shown = PrintedText(terminal.Bytes());
  EXPECT_NE(shown.find(want), std::string::npos) << want << " in " << shown.substr(shown.rfind("<got") == std::string::npos ? 0 : shown.rfind("<got"), 20);
}

INSTANTIATE_TEST_SUITE_P(Children, ChildTerminalTest,
                         ::testing::Values(ChildCase{"Command", AsCommand, "24 80"},
                                           ChildCase{"ResidentShell", AsResidentShell, "24 100"}),
                         [](const ::testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::platform
