// The terminal back end's printer: a file or device path, a "|command", or
// the spooler by default; checked against real files and real commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() {
    char templ[] = "/tmp/qvr-printer-XXXXXX";
    dir = mkdtemp(templ);
  }
  ~PrinterTest() override { fs::remove_all(dir); }

  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Script(const std::string& name, const std::string& body) {
    std::string path = dir + "/bin/" + name;
    fs::create_directories(dir + "/bin");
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
  p.Print(std::string(1 << 20, 'x'));  // the pipe breaks; the test still runs
}

TEST_F(PrinterTest, ACommandNotOnThePathIsNotReady) {
  for (const char* setting : {"|qvr-no-such-printer-command -x", "|/nonexistent/lpr", "|"}) {
    EXPECT_NE(Printer(setting).Status(), printer::kReady) << setting;
  }
}

TEST_F(PrinterTest, TheSettingComesFromTheEnvironment) {
  ScopedEnv env(kPrinterVariable, (dir + "/env.prn").c_str());
  Printer::FromEnvironment().Print("E");
  EXPECT_EQ(Read(dir + "/env.prn"), "E");
}

TEST_F(PrinterTest, TheDefaultSendsRawBytesToTheSpooler) {
  Script("lp", "echo \"$@\" > " + dir + "/args; cat > " + dir + "/job");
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
  ScopedEnv path("PATH", (dir + "/bin").c_str());
  for (const DefaultCase& c : cases) {
    fs::remove_all(dir + "/bin");
    fs::create_directories(dir + "/bin");
    if (c.haveLp) Script("lp", "cat > /dev/null");
    if (c.lpstatSays) Script("lpstat", c.lpstatSays);
    ScopedEnv lpdest("LPDEST", c.lpdest);
    ScopedEnv printerVar("PRINTER", c.printerVar);
    EXPECT_EQ(Printer("").Status() == printer::kReady, c.ready) << c.name;
  }
}

}  // namespace
}  // namespace qv::platform
