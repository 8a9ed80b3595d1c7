// The resident host under load, with this test as the outer terminal over a
// pseudo-terminal: a thousand pop-ups over a child that floods its output,
// resize storms, the child killed, the terminal closed. The host keeps its
// memory and its descriptors across the pop-ups, and every way it ends gives
// the terminal back and takes the child with it.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using bench::PtyRun;
using namespace std::chrono_literals;

constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kEsc = "\x1b";
constexpr const char* kQuit = "q";  // the First menu's Quit row, which closes a pop-up too
constexpr const char* kMenu = "Menu Name";  // the default Configure's title
constexpr const char* kFlood = "yes 'flood 0123456789 abcdefghijklmnopqrstuvwxyz'\r";

int OpenDescriptors(pid_t pid) {
  int n = 0;
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The first child of a process: the host's is the hosted shell.
pid_t FirstChild(pid_t parent) {
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = 0;
  in >> child;
  return child;
}

// The name of the program a process runs ("" once it is gone).
std::string NameOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Gone, or ended and waiting to be reaped by whoever inherited it.
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

template <typename F>
bool Within(std::chrono::milliseconds limit, F done) {
  for (const auto until = bench::Clock::now() + limit; bench::Clock::now() < until;) {
    if (done()) return true;
    usleep(10000);
  }
  return done();
}

class ResidentLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp.path() / "home");
    // After the system's own start-up file, which sets a prompt of its own.
    std::ofstream(temp.path() / "home" / ".bashrc") << "PS1='qvbench$ '\n";
    PtyRun::Options o;
    o.argv = {QVR_BINARY, "/r"};
    o.env = bench::CleanEnvironment((temp.path() / "home").string(),
                                    fs::path(QVR_BINARY).parent_path().string() + ":/usr/bin:/bin");
    o.cwd = temp.path().string();
    run = PtyRun::Start(o);
    ASSERT_TRUE(run);
    ASSERT_TRUE(Shows("TSR MODE"));
    run->Send("\r");
    ASSERT_TRUE(Shows("qvbench$")) << run->Snapshot().Dump();
    shell = FirstChild(run->Pid());
    ASSERT_GT(shell, 0);
  }

  bool Shows(const std::string& text, bool shown = true) {
    return bool(run->ReadUntil({[&](const bench::Screen& s) { return s.Contains(text) == shown; }, 0ms, 10s}));
  }
  // F10 and the menu is there, Esc (or `close`) and it is gone.
  bool PopUpAndBack(const char* close = kEsc) {
    run->Send(kF10);
    if (!Shows(kMenu)) return false;
    run->Send(close);
    return Shows(kMenu, false);
  }
  // A command line whose output, not its echo, holds `mark`.
  void Run(const std::string& command, const std::string& mark) {
    run->Send(command + "; echo '" + mark.substr(0, 1) + "''" + mark.substr(1) + "'\r");
    ASSERT_TRUE(Shows(mark)) << command << "\n" << run->Snapshot().Dump();
  }
  uint64_t RssKiB() { return bench::ResidentKiB({run->Pid()}); }

  testing::TempDir temp{"qv-load"};
  std::unique_ptr<PtyRun> run;
  pid_t shell = 0;
};

// Growth allowed over each half of the pop-ups after the first hundred (450
// each). A pop-up that kept memory grows both halves alike; a one-off
// allocation (an arena or a buffer reaching its size once, 288 KiB seen under a
// full parallel suite) grows only one, so the smaller growth is the one held to
// the allowance: 128 KiB over 450 pop-ups (runs show 0 to 70 KiB in a half),
// below what a pop-up that kept 300 bytes would add.
constexpr uint64_t kRssSlackKiB = 128;
// Under AddressSanitizer freed blocks wait in its quarantine (up to 256 MB), so
// the resident set grows with every allocation: only the plain build measures it.
constexpr bool kRssMeasurable = !testing::kUnderAddressSanitizer;

TEST_F(ResidentLoad, AThousandPopUpsOverAFloodingChildKeepMemoryAndDescriptors) {
  run->Send(kFlood);
  ASSERT_TRUE(Shows("flood 0123456789"));
  uint64_t rssAt100 = 0, rssAt550 = 0;
  int fdsAt100 = 0;
  uint64_t bytesAt100 = 0;
  for (int i = 1; i <= 1000; ++i) {
    // Nine in ten close with q: a lone Esc waits out the escape delay (50 ms)
    // for a sequence it may start, which makes the next pop-up a tick later
    // (55 ms); the others still close with Esc.
    ASSERT_TRUE(PopUpAndBack(i % 10 == 0 ? kEsc : kQuit)) << "pop-up " << i << "\n" << run->Snapshot().Dump();
    if (i == 100) {
      rssAt100 = RssKiB();
      fdsAt100 = OpenDescriptors(run->Pid());
      bytesAt100 = run->BytesRead();
    }
    if (i == 550) rssAt550 = RssKiB();
  }
  const uint64_t rss = RssKiB();
  const int fds = OpenDescriptors(run->Pid());
  std::printf("pop-ups 1000; host RSS %llu KiB after 100, %llu KiB after 550, %llu KiB after 1000; "
              "descriptors %d and %d; %llu bytes of output relayed between\n",
              (unsigned long long)rssAt100, (unsigned long long)rssAt550, (unsigned long long)rss, fdsAt100,
              fds, (unsigned long long)(run->BytesRead() - bytesAt100));
  EXPECT_EQ(fds, fdsAt100);
  if (kRssMeasurable) {
    const auto growth = [](uint64_t from, uint64_t to) { return to > from ? to - from : 0; };
    EXPECT_LE(std::min(growth(rssAt100, rssAt550), growth(rssAt550, rss)), kRssSlackKiB);
  }
  // The child flooded all along: output went on between the pop-ups.
  EXPECT_GT(run->BytesRead() - bytesAt100, 1000u * 1000u);
  run->Send("\x03");
  Run("true", "stopped");
}

TEST_F(ResidentLoad, AResizeStormReachesTheChildWithItsLastSize) {
  run->Send(kFlood);
  ASSERT_TRUE(Shows("flood 0123456789"));
  const uint64_t rssBefore = RssKiB();
  const int fdsBefore = OpenDescriptors(run->Pid());
  const int sizes[][2] = {{100, 30}, {80, 25}, {132, 43}, {80, 24}, {120, 40}};
  for (int i = 0; i < 500; ++i) {
    run->Resize(sizes[i % 5][0], sizes[i % 5][1]);
    if (i % 50 == 49) {
      ASSERT_TRUE(PopUpAndBack()) << "pop-up after resize " << i;
    }
  }
  run->Resize(100, 30);
  ASSERT_TRUE(PopUpAndBack());
  run->Send("\x03");
  Run("stty size", "sized");
  EXPECT_TRUE(run->Snapshot().Contains("30 100")) << run->Snapshot().Dump();
  EXPECT_EQ(OpenDescriptors(run->Pid()), fdsBefore);
  std::printf("500 resizes: host RSS %llu KiB before, %llu KiB after; descriptors %d\n",
              (unsigned long long)rssBefore, (unsigned long long)RssKiB(), fdsBefore);
}

TEST_F(ResidentLoad, TheChildKilledEndsTheHostWithItsStatus) {
  ASSERT_EQ(kill(shell, SIGKILL), 0);
  EXPECT_TRUE(run->ReadToEnd(10s));
  ASSERT_TRUE(Within(10s, [&] { return run->Exited().has_value(); }));
  EXPECT_EQ(*run->Exited(), 128 + SIGKILL);
}

// Nobody else may type into the hosted shell: its terminal is the user's, and
// no other user may write to it (the group may, as for any terminal of the
// system, for messages only).
TEST_F(ResidentLoad, TheHostedShellsTerminalIsTheUsersAlone) {
  struct stat st {};
  ASSERT_EQ(stat(("/proc/" + std::to_string(shell) + "/fd/0").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & (S_IROTH | S_IWOTH), 0u);
  EXPECT_EQ(st.st_mode & S_IRGRP, 0u);
}

// The shell is hung up, not killed: it hangs up its own jobs in turn (a shell
// killed outright would leave its background job running).
TEST_F(ResidentLoad, TheTerminalClosedHangsUpTheChildAndEndsTheHost) {
  // The terminal closes while the shell waits for its job, as when a user
  // closes the window on a running command; not at the prompt, where a shell
  // reading its line may take the hang-up as the end of its input first and
  // leave as on `exit` with its jobs running, on any terminal.
  run->Send("sleep 4242 & echo 's''tarted'; wait\r");
  ASSERT_TRUE(Shows("started")) << run->Snapshot().Dump();
  const pid_t job = FirstChild(shell);
  ASSERT_GT(job, 0);
  // And once the job runs its program: until its exec the shell's fork keeps
  // the shell's handlers, and a hang-up it took then would be lost with them.
  ASSERT_TRUE(Within(10s, [&] { return NameOf(job) == "sleep"; })) << NameOf(job);
  run->HangUp();
  EXPECT_TRUE(Within(10s, [&] { return run->Exited().has_value(); })) << "the host is still running";
  EXPECT_EQ(run->Exited().value_or(0), 128 + SIGHUP);
  EXPECT_TRUE(Within(10s, [&] { return Ended(shell); })) << "the shell outlived the host";
  EXPECT_TRUE(Within(10s, [&] { return Ended(job); })) << "the shell's job outlived it";
}

TEST_F(ResidentLoad, TheTerminalClosedDuringAPopUpEndsTheHostToo) {
  run->Send(kF10);
  ASSERT_TRUE(Shows(kMenu));
  run->HangUp();
  EXPECT_TRUE(Within(10s, [&] { return run->Exited().has_value(); })) << "the host is still running";
  EXPECT_TRUE(Within(10s, [&] { return Ended(shell); })) << "the shell outlived the host";
}

}  // namespace
}  // namespace qv
