// Children of the program: none outlives it, whatever it ignores, and none
// sees the settings of the hand-over to the shell.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/child.h"
#include "platform/host/pty.h"
#include "platform/scoped_env.h"

namespace qv::platform {
namespace {

using testing::ScopedEnv;

// The processes of a group that still run (a zombie waiting for its parent
// runs nothing).
int LiveMembers(pid_t pgid) {
  int live = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    // A process of another test may end between the listing and the read: the
    // read then fails (getline reports it; reading through the buffer would throw).
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z' && state != 'X') ++live;
  }
  closedir(proc);
  return live;
}

// Reads from `fd` until `text` has come (5 seconds at most); what came.
std::string ReadUntil(int fd, const std::string& text) {
  std::string got;
  for (int i = 0; i < 500 && got.find(text) == std::string::npos; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

// A shell script in a session (and process group) of its own, as forkpty
// starts a command; it writes "ready" to its descriptor 3 once its traps are set.
pid_t StartGroup(const std::string& script) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t test = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Should the test itself be killed, the group's leader goes with it.
    DieWithParent(test);
    setsid();
    dup2(ready[1], 3);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string got = ReadUntil(ready[0], "ready");
  close(ready[0]);
  if (got.find("ready") == std::string::npos) ADD_FAILURE() << "the group never got ready: " << script;
  return pid;
}

struct GroupCase {
  const char* name;
  const char* script;
  bool stopped;      // the whole group stopped before it is ended
  int leaderDiesOf;  // the signal that ends the leader
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class EndChildGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(EndChildGroupTest, NoProcessOfTheGroupIsLeft) {
  const GroupCase& c = GetParam();
  pid_t pid = StartGroup(c.script);
  ASSERT_GT(pid, 0);
  ASSERT_GT(LiveMembers(pid), 0);
  if (c.stopped) {
    kill(-pid, SIGSTOP);
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(ws));
  }
  int status = EndChildGroup(pid, false);
  EXPECT_EQ(LiveMembers(pid), 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.leaderDiesOf) << strsignal(WTERMSIG(status));
  // Reaped: nothing is left for us to wait for.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  if (LiveMembers(pid) != 0) kill(-pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, EndChildGroupTest,
    ::testing::Values(
        GroupCase{"Plain", "echo ready >&3; exec sleep 250", false, SIGHUP},
        GroupCase{"IgnoresHangUp", "trap '' HUP; echo ready >&3; exec sleep 250", false, SIGTERM},
        GroupCase{"IgnoresHangUpAndTerm", "trap '' HUP TERM; echo ready >&3; exec sleep 250", false, SIGKILL},
        // A stopped process acts on nothing but SIGKILL until it is continued.
        GroupCase{"StoppedIgnoringHangUp", "trap '' HUP; echo ready >&3; exec sleep 250", true, SIGTERM},
        // The leader goes at the hang-up; its background job, in the same group, does not.
        GroupCase{"BackgroundJobIgnoresHangUp",
                  "(trap '' HUP TERM; echo ready >&3; exec sleep 250) & wait", false, SIGHUP}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(EndChildGroup, AGroupAlreadyGoneIsLeftAtOnce) {
  pid_t pid = StartGroup("echo ready >&3");
  ASSERT_GT(pid, 0);
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_EQ(EndChildGroup(pid, true), -1);
  // Never the program's own group.
  EXPECT_EQ(EndChildGroup(getpgrp(), false), -1);
  EXPECT_EQ(kill(getpid(), 0), 0);
}

TEST(WatchChildGroup, TheFatalPathEndsWatchedGroupsOnly) {
  pid_t watchedPid = StartGroup("trap '' HUP; echo ready >&3; exec sleep 250");
  pid_t otherPid = StartGroup("echo ready >&3; exec sleep 250");
  ASSERT_GT(watchedPid, 0);
  ASSERT_GT(otherPid, 0);
  WatchChildGroup(watchedPid);
  WatchChildGroup(otherPid);
  UnwatchChildGroup(otherPid);
  EndWatchedChildGroups();
  EXPECT_EQ(LiveMembers(watchedPid), 0);
  EXPECT_GT(LiveMembers(otherPid), 0);
  EndChildGroup(otherPid, false);
  EXPECT_EQ(LiveMembers(otherPid), 0);
}

// A child that hears the hang-up only from its terminal (as a shell that took
// its SIGHUP at a bad moment and sleeps on): it ignores SIGHUP and SIGTERM and
// hangs up its job, in a session of its own, once its terminal reads as
// closed. The fatal path closes the terminal before it ends the group, so
// the job goes too; signals alone would leave it running.
TEST(WatchChildGroup, TheFatalPathHangsUpTheChildsTerminal) {
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  pid_t program = fork();
  if (program == 0) {
    close(report[0]);
    auto child = PtyChild::Spawn({"/bin/sh", "-c",
                                  "trap '' HUP TERM; setsid sleep 250 & job=$!; echo job=$job.; "
                                  "cat > /dev/null; kill -KILL $job"},
                                 80, 25, "xterm");
    if (!child) _exit(1);
    std::string out = ReadUntil(child->Fd(), ".");
    if (write(report[1], out.data(), out.size()) < 0) _exit(1);
    EndWatchedChildGroups();
    (void)child.release();  // the fatal path ends the program here
    _exit(0);
  }
  close(report[1]);
  std::string out = ReadUntil(report[0], ".");
  close(report[0]);
  waitpid(program, nullptr, 0);
  const size_t at = out.find("job=");
  ASSERT_NE(at, std::string::npos) << out;
  const pid_t job = pid_t(std::atol(out.c_str() + at + 4));
  ASSERT_GT(job, 0);
  for (int i = 0; i < 1000 && LiveMembers(job) > 0; ++i) usleep(10000);
  EXPECT_EQ(LiveMembers(job), 0) << "the child's job outlived the program";
  if (LiveMembers(job) > 0) kill(job, SIGKILL);
}

// --- the command runner's children -------------------------------------------

TEST(PtyChild, EndingTheCommandLeavesNoProcessOfIt) {
  // A command that ignores the hang-up its terminal gives as it closes.
  auto child = PtyChild::Spawn({"/bin/sh", "-c", "trap '' HUP; echo pid=$$.; exec sleep 250"}, 80, 25, "xterm");
  ASSERT_TRUE(child);
  std::string out = ReadUntil(child->Fd(), ".");
  size_t at = out.find("pid=");
  ASSERT_NE(at, std::string::npos) << out;
  const pid_t pid = pid_t(std::atol(out.c_str() + at + 4));
  ASSERT_GT(LiveMembers(pid), 0);
  child.reset();
  EXPECT_EQ(LiveMembers(pid), 0);
}

TEST(PtyChild, TheCommandDoesNotOutliveAProgramKilledOutright) {
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  pid_t program = fork();
  if (program == 0) {
    // The program: runs a command that ignores the hang-up, says its pid, waits.
    close(report[0]);
    auto child = PtyChild::Spawn({"/bin/sh", "-c", "trap '' HUP; echo pid=$$.; exec sleep 250"}, 80, 25, "xterm");
    if (!child) _exit(1);
    std::string out = ReadUntil(child->Fd(), ".");
    if (write(report[1], out.data(), out.size()) < 0) _exit(1);
    pause();
    _exit(0);
  }
  close(report[1]);
  std::string out = ReadUntil(report[0], ".");
  close(report[0]);
  size_t at = out.find("pid=");
  ASSERT_NE(at, std::string::npos) << out;
  const pid_t pid = pid_t(std::atol(out.c_str() + at + 4));
  ASSERT_GT(LiveMembers(pid), 0);
  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  for (int i = 0; i < 500 && LiveMembers(pid) > 0; ++i) usleep(10000);
  EXPECT_EQ(LiveMembers(pid), 0);
}

TEST(PtyChild, TheHandOverSettingsAreNotInTheCommandsEnvironment) {
  ScopedEnv keys(kKeysFileVariable, "/tmp/qvr-keys.planted");
  ScopedEnv other("QVR_CHILD_TEST_KEPT", "kept");
  auto child = PtyChild::Spawn({"/bin/sh", "-c", "env; echo end-of-env"}, 80, 25, "xterm");
  ASSERT_TRUE(child);
  std::string env = ReadUntil(child->Fd(), "end-of-env");
  EXPECT_NE(env.find("QVR_CHILD_TEST_KEPT=kept"), std::string::npos) << env;
  for (const char* name : kHandOverVariables) EXPECT_EQ(env.find(name), std::string::npos) << env;
  // The program's own environment is the caller's to change.
  EXPECT_NE(std::getenv(kKeysFileVariable), nullptr);
}

// True while `pid` runs (a zombie waiting for its parent runs nothing).
bool Runs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
         stat[close + 2] != 'X';
}

// A command that puts a process in a session of its own (out of reach of its
// group's end) and leaves it running: the process is still found, as the
// program is a subreaper of what its commands leave, and ends with them.
TEST(CommandChild, AProcessInASessionOfItsOwnEndsWithTheCommand) {
  char templ[] = "/tmp/qvr-orphan-XXXXXX";
  const std::string dir = mkdtemp(templ);
  const std::string pidFile = dir + "/pid";
  std::unique_ptr<PtyChild> child =
      // The command ends once the process has left its session (the hang-up
      // of the command's end would reach it before).
      PtyChild::Spawn(ShellCommand("setsid sh -c 'echo $$ > " + pidFile + ".new; mv " + pidFile + ".new " + pidFile +
                                   "; exec sleep 300' </dev/null >/dev/null 2>&1 & until [ -e " + pidFile +
                                   " ]; do sleep 0.01; done"),
                      80, 25, "dumb", PtyChild::Orphans::End);
  ASSERT_NE(child, nullptr);
  std::optional<int> status;
  for (int i = 0; i < 1000 && !(status = child->Ended()); ++i) usleep(10000);
  ASSERT_TRUE(status) << "the command did not end";
  pid_t orphan = 0;
  std::ifstream(pidFile) >> orphan;
  ASSERT_GT(orphan, 0);
  ASSERT_TRUE(Runs(orphan));
  child.reset();
  const bool left = Runs(orphan);
  if (left) kill(orphan, SIGKILL);
  EXPECT_FALSE(left) << "the process in a session of its own outlived the command";
  std::remove(pidFile.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace qv::platform
