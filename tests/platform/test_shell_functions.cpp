// The shipped shell functions on a terminal that never answers the status
// request (the pseudo-terminal of the test answers nothing): the keys are
// dropped, and an answer that comes late types nothing. A real bash or zsh
// runs the real qvr.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fake_terminal.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using testing::FakeTerminal;

struct ShellCase {
  const char* name;
  const char* shell;     // the program
  const char* function;  // under shell/
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class ShellFunctionTest : public ::testing::TestWithParam<ShellCase> {
 protected:
  ~ShellFunctionTest() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // A Configure with one Option whose one Choice types "echo typed" (Action 15).
  void WriteConfigure() {
    std::ofstream out(dir / "act.qvc", std::ios::binary);
    for (const char* line : {"!!qvc-v2.0!!", "1", "1", "1", "1", "68", "0", "Shell Menu", "Tests", "Type", "0",
                             "0", "2", "16", "15", "", "echo typed", ""}) {
      out << line << "\r\n";
    }
  }

  // Starts the shell on the test's terminal, with the function sourced and qvr on PATH.
  void StartShell(const ShellCase& c) {
    const std::string qvrDir = fs::path(QVR_BINARY).parent_path();
    const std::string source = std::string(QVR_SOURCE_DIR) + "/shell/" + c.function;
    const std::string rc = "PS1='sh> '\nHISTFILE=/dev/null\nPATH=" + qvrDir + ":/usr/bin:/bin\nsource '" + source +
                           "'\ncd '" + dir.string() + "'\n";
    std::ofstream(dir / ".bashrc") << rc;
    std::ofstream(dir / ".zshrc") << rc;
    const std::string home = "HOME=" + dir.string(), zdot = "ZDOTDIR=" + dir.string();
    const std::string rcfile = (dir / ".bashrc").string();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(terminal.Slave(), TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(terminal.Slave(), fd);
      if (std::string(c.shell) == "bash") {
        execl("/usr/bin/env", "env", "-i", home.c_str(), "TERM=xterm", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
              "bash", "--rcfile", rcfile.c_str(), "-i", static_cast<char*>(nullptr));
      } else {
        execl("/usr/bin/env", "env", "-i", home.c_str(), zdot.c_str(), "TERM=xterm", "LANG=C.UTF-8",
              "PATH=/usr/bin:/bin", "zsh", "-i", static_cast<char*>(nullptr));
      }
      _exit(127);
    }
  }

  // The number of screen rows holding `text`.
  int RowsWith(const std::string& text) {
    auto vt = terminal.Screen();
    int n = 0;
    for (int r = 0; r < 25; ++r) n += vt->TextAt(0, r, 80).find(text) != std::string::npos;
    return n;
  }
  bool ScreenHas(const std::string& text) { return RowsWith(text) > 0; }
  // Waits until `text` stands on `rows` rows of the terminal (10 seconds at most).
  bool WaitFor(const std::string& text, int rows = 1) {
    for (int i = 0; i < 500; ++i) {
      if (RowsWith(text) >= rows) return true;
      usleep(20000);
    }
    ADD_FAILURE() << "never shown: " << text << "\n" << Picture();
    return false;
  }
  std::string Picture() {
    auto vt = terminal.Screen();
    std::string s;
    for (int r = 0; r < 25; ++r) s += "  | " + vt->TextAt(0, r, 80) + "\n";
    return s;
  }

  qv::testing::TempDir scratch{"qvr-shellfn"};
  const fs::path& dir = scratch.path();
  FakeTerminal terminal{80, 25};
  pid_t pid_ = -1;
};

TEST_P(ShellFunctionTest, WithoutAnAnswerTheKeysAreDroppedAndALateAnswerTypesNothing) {
  const ShellCase& c = GetParam();
  if (access((std::string("/usr/bin/") + c.shell).c_str(), X_OK) != 0 &&
      access((std::string("/bin/") + c.shell).c_str(), X_OK) != 0) {
    GTEST_SKIP() << c.shell << " is not installed";
  }
  WriteConfigure();
  StartShell(c);
  ASSERT_TRUE(WaitFor("sh> "));
  terminal.Type("qvr act\r");
  ASSERT_TRUE(WaitFor("Press Return"));
  terminal.Type("\r");
  ASSERT_TRUE(WaitFor("Shell Menu"));
  terminal.Type("1");
  ASSERT_TRUE(WaitFor("<1> Type"));
  terminal.Type("1");
  // qvr has ended and the function has waited for the answer in vain: the
  // next prompt shows. Keys typed before it would have gone to qvr.
  ASSERT_TRUE(WaitFor("sh> ", 2));
  // The answer arrives now, long after, followed by a line of the user's.
  terminal.Type("\x1b[0n");
  terminal.Type("echo after-$((6*7))\r");
  ASSERT_TRUE(WaitFor("after-42"));
  EXPECT_FALSE(ScreenHas("typed")) << Picture();
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellFunctionTest,
                         ::testing::Values(ShellCase{"Bash", "bash", "qvr.bash"}, ShellCase{"Zsh", "zsh", "qvr.zsh"}),
                         [](const ::testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::platform
