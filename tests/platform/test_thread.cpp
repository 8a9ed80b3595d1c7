// Threads of the program's own: the work runs, the handle waits for it, and
// the thread takes no signal and runs wherever its creator may.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>

#include "platform/platform.h"

namespace qv::platform {
namespace {

TEST(ThreadTest, TakesNoSignalAndEndsWhereItsCreatorMayRun) {
  cpu_set_t creator;
  ASSERT_EQ(sched_getaffinity(0, sizeof creator, &creator), 0);
  sigset_t mask;
  cpu_set_t placed;
  int cpu = -1;
  Thread t([&] {
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    sched_getaffinity(0, sizeof placed, &placed);
    cpu = sched_getcpu();
  });
  EXPECT_TRUE(t.Running());
  t.Join();
  EXPECT_FALSE(t.Running());
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGWINCH, SIGCHLD, SIGCONT, SIGTSTP, SIGUSR1}) {
    EXPECT_TRUE(sigismember(&mask, sig)) << sig;
  }
  // Begun away from its creator, it is not held there: its mask is the creator's again.
  EXPECT_TRUE(CPU_EQUAL(&placed, &creator));
  EXPECT_TRUE(CPU_ISSET(cpu, &creator));
  // The creator's own signal mask is as it was.
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT));
}

TEST(ThreadTest, AHandleWaitsForItsWorkWhenJoinedReplacedOrGone) {
  std::atomic<int> ended{0};
  auto work = [&] {
    sched_yield();
    ++ended;
  };
  {
    Thread a(work);
    a = Thread(work);  // the first is waited for here
    EXPECT_GE(ended.load(), 1);
    Thread moved(std::move(a));
    EXPECT_FALSE(a.Running());
    EXPECT_TRUE(moved.Running());
  }  // and the second here
  EXPECT_EQ(ended.load(), 2);
  Thread none;
  none.Join();  // nothing to wait for
  EXPECT_FALSE(none.Running());
}

}  // namespace
}  // namespace qv::platform
