// The terminal back end's printer: a file or device path, a "|command", or
// the spooler by default; checked against real files and real commands.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "platform/printer.h"
#include "platform/scoped_env.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnv;

// Gives each test an empty directory of its own under /tmp and removes it, with all it holds,
// afterwards. Printouts land in that directory, and Script() fills its bin/ with small shell
// scripts that take the place of `lp` and `lpstat` once a test points PATH there. Tests then print
// through a Printer or a PrintJobs and compare what Read() finds in the files with the bytes sent.
class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
    // string literal.
    char templ[] = "/tmp/qvr-printer-XXXXXX";
    dir = mkdtemp(templ);
  }
  ~PrinterTest() override { fs::remove_all(dir); }

  // A file that is missing reads as an empty string, so the comparison in the test fails rather
  // than this throwing.
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Script(const std::string& name, const std::string& body) {
    std::string path = dir + "/bin/" + name;
    fs::create_directories(dir + "/bin");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
  }

  std::string dir;
  // Every byte value a printout may hold, the control codes included.
  const std::string bytes = std::string("A\0\x1a\xff\r\n~", 7);
};

TEST_F(PrinterTest, AFileIsReadyAndReceivesTheBytesAppendedUnchanged) {
  Printer p(dir + "/out.prn");
  EXPECT_EQ(p.Status(), printer::kReady);
  EXPECT_TRUE(p.Print(bytes));
  // The second print shows that the file is appended to, not truncated on each job.
  EXPECT_TRUE(p.Print("B"));
  EXPECT_EQ(Read(dir + "/out.prn"), bytes + "B");
}

TEST_F(PrinterTest, AFileInAMissingDirectoryIsNotReady) {
  Printer p(dir + "/nowhere/out.prn");
  uint8_t s = p.Status();
  EXPECT_NE(s & (printer::kTimeOut | printer::kIoError), 0);
  EXPECT_FALSE(p.Print(bytes));
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
}

TEST_F(PrinterTest, ACommandReceivesTheBytesOnItsInput) {
  Printer p("|cat >> " + dir + "/piped.prn");
  EXPECT_EQ(p.Status(), printer::kReady);
  EXPECT_TRUE(p.Print(bytes));
  EXPECT_TRUE(p.Print("B"));
  EXPECT_EQ(Read(dir + "/piped.prn"), bytes + "B");
}

TEST_F(PrinterTest, ACommandThatEndsEarlyDoesNotKillTheProgram) {
  Printer p("|true");
  EXPECT_EQ(p.Status(), printer::kReady);
  // 1 MiB is more than a pipe holds by default, so the write cannot finish into the buffer before
  // `true` ends. The result is left unchecked: surviving is the point.
  p.Print(std::string(1 << 20, 'x'));  // the pipe breaks; the test still runs
}

TEST_F(PrinterTest, ACommandNotOnThePathIsNotReady) {
  for (const char* setting : {"|qvr-no-such-printer-command -x", "|/nonexistent/lpr", "|"}) {
    EXPECT_NE(Printer(setting).Status(), printer::kReady) << setting;
  }
}

// What the " Warning " box says of a printer that is not ready: the device or
// program as the user set it, and what to do about it.
TEST_F(PrinterTest, AProblemNamesThePrinterAndWhatToDo) {
  // bin/ does not exist yet, so `lp` cannot be found until Script() writes it below.
  ScopedEnv path("PATH", (dir + "/bin").c_str());
  ScopedEnv lpdest("LPDEST", "office");
  const struct {
    std::string setting, problem;
  } cases[] = {
      {dir + "/nowhere/lp0", "[" + dir + "/nowhere/lp0] Does Not Exists. Check QVR_PRINTER."},
      {"|qvr-no-such-printer-command -x", "[qvr-no-such-printer-command] Not found. Check QVR_PRINTER."},
      {"", "[lp] Not installed. Install cups-client or set QVR_PRINTER."},
      {dir + "/out.prn", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Printer(c.setting).Problem(), c.problem) << c.setting;
  Script("lp", "cat >/dev/null");
  EXPECT_EQ(Printer("").Problem(), "");
}

TEST_F(PrinterTest, TheDefaultWithoutADestinationSaysHowToNameOne) {
  Script("lp", "cat >/dev/null");
  // This answer contains the words "system default destination" too, so finding those words alone
  // does not prove there is a default.
  Script("lpstat", "echo 'no system default destination'");
  ScopedEnv path("PATH", (dir + "/bin:/usr/bin:/bin").c_str());
  ScopedEnv lpdest("LPDEST", nullptr);
  ScopedEnv printer("PRINTER", nullptr);
  EXPECT_EQ(Printer("").Problem(), "[lp] No default printer. Set LPDEST or QVR_PRINTER.");
}

TEST_F(PrinterTest, TheSettingComesFromTheEnvironment) {
  ScopedEnv env(kPrinterVariable, (dir + "/env.prn").c_str());
  Printer::FromEnvironment().Print("E");
  EXPECT_EQ(Read(dir + "/env.prn"), "E");
}

TEST_F(PrinterTest, TheDefaultSendsRawBytesToTheSpooler) {
  // This `lp` records its arguments in one file and its input in another, so both can be checked.
  Script("lp", "echo \"$@\" > " + dir + "/args; cat > " + dir + "/job");
  // The system directories stay on the path because the script itself needs `cat`.
  ScopedEnv path("PATH", (dir + "/bin:/usr/bin:/bin").c_str());
  ScopedEnv lpdest("LPDEST", "office");
  Printer p("");
  EXPECT_EQ(p.Status(), printer::kReady);
  EXPECT_TRUE(p.Print(bytes));
  EXPECT_EQ(Read(dir + "/job"), bytes);
  EXPECT_EQ(Read(dir + "/args"), "-o raw\n");
}

struct DefaultCase {
  const char* name;
  bool haveLp;
  const char* lpdest;
  const char* printerVar;
  const char* lpstatSays;  // nullptr: no lpstat
  bool ready;
};

TEST_F(PrinterTest, TheDefaultIsReadyWhenTheSpoolerHasADestination) {
  const DefaultCase cases[] = {
      {"no lp", false, "office", nullptr, nullptr, false},
      {"LPDEST", true, "office", nullptr, nullptr, true},
      {"PRINTER", true, nullptr, "office", nullptr, true},
      {"system default", true, nullptr, nullptr, "echo 'system default destination: office'", true},
      {"no default", true, nullptr, nullptr, "echo 'no system default destination'", false},
      {"lpstat fails", true, nullptr, nullptr, "exit 1", false},
      {"nothing at all", true, nullptr, nullptr, nullptr, false},
  };
  // Only bin/ is on the path, so an `lp` or `lpstat` installed on the host cannot change a result.
  // The `lpstat` bodies use just `echo` and `exit`, which the shell has built in.
  ScopedEnv path("PATH", (dir + "/bin").c_str());
  for (const DefaultCase& c : cases) {
    // Start each row empty, or the last row would find the `lpstat` left by the one before it.
    fs::remove_all(dir + "/bin");
    fs::create_directories(dir + "/bin");
    if (c.haveLp) Script("lp", "cat > /dev/null");
    if (c.lpstatSays) Script("lpstat", c.lpstatSays);
    ScopedEnv lpdest("LPDEST", c.lpdest);
    ScopedEnv printerVar("PRINTER", c.printerVar);
    EXPECT_EQ(Printer("").Status() == printer::kReady, c.ready) << c.name;
  }
}

// A spooler client pointed at a server that does not answer hangs in lpstat:
// the check gives up after the bound a print has, ends lpstat, and says so.
TEST_F(PrinterTest, ASpoolerThatDoesNotAnswerIsNotReadyWithinTheBound) {
  Script("lp", "cat > /dev/null");
  Script("lpstat", "echo $$ > " + dir + "/lpstat.pid; exec sleep 300");
  ScopedEnv path("PATH", (dir + "/bin:/usr/bin:/bin").c_str());
  ScopedEnv lpdest("LPDEST", nullptr);
  ScopedEnv printerVar("PRINTER", nullptr);
  // The check runs in a process of its own here, so a check that hangs fails
  // the test instead of holding it.
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t checker = fork();
  ASSERT_GE(checker, 0);
  if (checker == 0) {
    close(answer[0]);
    const std::string said = std::to_string(Printer("").Status()) + "\n" + Printer("").Problem();
    (void)!write(answer[1], said.data(), said.size());
    _exit(0);
  }
  close(answer[1]);
  std::string said;
  char buf[256];
  pollfd p{answer[0], POLLIN, 0};
  // Two checks of three seconds each, with room for a loaded machine.
  for (int waited = 0; waited < 60000; waited += 100) {
    if (poll(&p, 1, 100) == 1) {
      const ssize_t n = read(answer[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, size_t(n));
    }
  }
  close(answer[0]);
  kill(checker, SIGKILL);
  waitpid(checker, nullptr, 0);
  ASSERT_FALSE(said.empty()) << "the readiness check did not come back";
  EXPECT_NE(said.substr(0, said.find('\n')), std::to_string(printer::kReady));
  EXPECT_EQ(said.substr(said.find('\n') + 1), "[lpstat] Does not answer. Set LPDEST or QVR_PRINTER.");
  // lpstat was ended, not left behind.
  const pid_t lpstat = std::stoi(Read(dir + "/lpstat.pid"));
  EXPECT_TRUE(kill(lpstat, 0) < 0 && errno == ESRCH) << "lpstat " << lpstat << " still runs";
}

// --- print jobs: each in a process of its own --------------------------------

struct JobCase {
  const char* name;
  std::string setting;  // "@" stands for the test's directory
  PrintJobs::Outcome outcome;
  std::string why = "";      // why a failed job failed, as the warning says it
  std::string landsIn = "";  // the file the bytes must reach, under the test's directory
  // A job of this many bytes, where 0 is "job bytes". Made by the test that
  // runs the case: every case of this program runs in a process of its own,
  // which made a megabyte job for each case at start-up, and freed it at the end.
  size_t size = 0;
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

// PrinterTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class PrintJobsTest : public PrinterTest, public ::testing::WithParamInterface<JobCase> {
 protected:
  // The cases are built before any test has its directory, so the path is filled in here:
  // "@/out.prn" becomes dir + "/out.prn".
  std::string Setting(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '@' ? dir : std::string(1, c);
    return out;
  }
};

TEST_P(PrintJobsTest, TheOutcomeIsWhatTheDeviceOrCommandDid) {
  const JobCase& c = GetParam();
  // A script its shell cannot start: the interpreter is missing.
  Script("badinterp", "");
  std::ofstream(dir + "/bin/badinterp") << "#!/nonexistent/interpreter\n";
  const std::string job = c.size ? std::string(c.size, 'x') : std::string("job bytes");
  PrintJobs jobs;
  EXPECT_EQ(jobs.Start(Printer(Setting(c.setting)), job, kPrintWaitMs), c.outcome);
  EXPECT_EQ(jobs.Why(), Setting(c.why));
  EXPECT_EQ(jobs.Reap(), 0u);
  if (!c.landsIn.empty()) {
    EXPECT_EQ(Read(dir + "/" + c.landsIn), job);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PrintJobsTest,
    ::testing::Values(JobCase{"AFile", "@/out.prn", PrintJobs::Outcome::Printed, "", "out.prn"},
                      JobCase{"AFullDevice", "/dev/full", PrintJobs::Outcome::Failed,
                              "[/dev/full] No space left on device."},
                      JobCase{"ACommand", "|cat > @/piped.prn", PrintJobs::Outcome::Printed, "", "piped.prn"},
                      JobCase{"ACommandThatFails", "|cat > /dev/null; exit 3", PrintJobs::Outcome::Failed,
                              "[cat > /dev/null; exit 3] Ended with status 3."},
                      JobCase{"False", "|false", PrintJobs::Outcome::Failed, "[false] Ended with status 1."},
                      JobCase{"ACommandThatCannotStart", "|@/bin/badinterp", PrintJobs::Outcome::Failed,
                              "[@/bin/badinterp] Ended with status 127."},
                      JobCase{"ACommandKilled", "|kill -9 $$", PrintJobs::Outcome::Failed,
                              "[kill -9 $$] Ended by signal 9."},
                      JobCase{"ACommandThatReadsNothing", "|true", PrintJobs::Outcome::Failed,
                              "[true] Took only part of the bytes.", "", 1 << 20}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

TEST_F(PrinterTest, AJobThatDoesNotEndIsLeftToFinishAndReapedLater) {
  const std::string gate = dir + "/gate";
  // Opening a FIFO for reading blocks until someone opens it for writing, which holds the command
  // for as long as the test needs.
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  PrintJobs jobs;
  // The command takes the bytes, then waits until the test opens the gate.
  Printer p("|cat > " + dir + "/late.prn; read x < " + gate);
  EXPECT_EQ(jobs.Start(p, bytes, 200), PrintJobs::Outcome::Pending);
  EXPECT_EQ(jobs.Reap(), 1u);
  std::ofstream(gate) << "go\n";
  size_t running = 1;
  // Polls for about 5 s at most (500 times 10 ms), so a job that never ends fails the test instead
  // of hanging it.
  for (int i = 0; i < 500 && running > 0; ++i) {
    running = jobs.Reap();
    if (running > 0) usleep(10000);
  }
  EXPECT_EQ(running, 0u);
  EXPECT_EQ(Read(dir + "/late.prn"), bytes);
}

TEST_F(PrinterTest, APrintCommandSeesNoHandOverSetting) {
  ScopedEnv keys("QVR_KEYS_FILE", (dir + "/keys").c_str());
  PrintJobs jobs;
  ASSERT_EQ(jobs.Start(Printer("|cat >/dev/null; env > " + dir + "/env"), "x", kPrintWaitMs),
            PrintJobs::Outcome::Printed);
  const std::string env = Read(dir + "/env");
  // PATH must be there first: an empty or missing file would pass the next check without proving
  // anything.
  EXPECT_NE(env.find("PATH="), std::string::npos) << env;
  EXPECT_EQ(env.find("QVR_KEYS_FILE"), std::string::npos) << env;
}

}  // namespace
}  // namespace qv::platform
