// Parsing behind the relay: every byte added reaches the parser once, in the
// order added, whether the thread parses it or the caller does, however the
// adds fall on the ring's edges; the ring's bound holds while the parser is
// slow; the pages a burst filled go back once it has been parsed; and with
// nothing to give back the thread sleeps with no timer armed.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/parse_behind.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

// What the parser was given, on which threads, and its largest single piece.
struct Parsed {
  std::mutex mu;
  std::string bytes;
  bool onCaller = false, onThread = false;
  size_t largest = 0;
  std::thread::id caller = std::this_thread::get_id();

  void Take(std::string_view b) {
    std::lock_guard<std::mutex> lock(mu);
    bytes.append(b);
    largest = std::max(largest, b.size());
    (std::this_thread::get_id() == caller ? onCaller : onThread) = true;
  }
};

// Bytes that show a lost, doubled or reordered stretch: a counter in every byte.
std::string Pattern(size_t n, size_t from = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((from + i) * 7 + (from + i) / 251);
  return s;
}

TEST(ParseBehind, AFewBytesWhileIdleAreParsedBeforeAddReturns) {
  Parsed p;
  ParseBehind behind([&](std::string_view b) { p.Take(b); });
  behind.Add("x");
  {
    std::lock_guard<std::mutex> lock(p.mu);
    EXPECT_EQ(p.bytes, "x");
    EXPECT_TRUE(p.onCaller);
    EXPECT_FALSE(p.onThread);
  }
  behind.Add(std::string(ParseBehind::kParseHere + 1, 'y'));
  behind.CatchUp();
  std::lock_guard<std::mutex> lock(p.mu);
  EXPECT_EQ(p.bytes, "x" + std::string(ParseBehind::kParseHere + 1, 'y'));
  EXPECT_TRUE(p.onThread);
}

// Woken only once enough waits (the resident host's relay): enough bytes are
// parsed without a catch-up, and fewer when a catch-up asks for them.
TEST(ParseBehind, WokenOnceEnoughWaitsOrACatchUpAsks) {
  Parsed p;
  auto behind = std::make_unique<ParseBehind>([&](std::string_view b) { p.Take(b); });
  behind->WakeEvery(4096);
  const std::string enough = Pattern(5000);
  behind->Add(enough);
  bool parsed = false;
  for (int i = 0; i < 10000 && !parsed; ++i) {
    {
      std::lock_guard<std::mutex> lock(p.mu);
      parsed = p.bytes.size() == enough.size();
    }
    if (!parsed) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(parsed) << "enough bytes waited, and the thread slept on";
  behind->CatchUp();  // once it returns, the thread sleeps until woken
  const std::string fewer = Pattern(1000, enough.size());  // more than the caller parses itself
  behind->Add(fewer);
  std::atomic<bool> caughtUp{false};
  std::thread catcher([&] {
    behind->CatchUp();
    caughtUp = true;
  });
  for (int i = 0; i < 10000 && !caughtUp; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(caughtUp) << "the catch-up woke nobody";
  if (!caughtUp) behind.reset();  // its end parses the rest, and lets the catch-up return
  catcher.join();
  std::lock_guard<std::mutex> lock(p.mu);
  EXPECT_EQ(p.bytes, enough + fewer);
}

// A small batch added while a large one is still being parsed waits its turn:
// parsed at once it would reach the screen before the bytes relayed first.
TEST(ParseBehind, ASmallBatchWaitsBehindOneBeingParsed) {
  std::mutex gateMu;
  std::condition_variable gateCv;
  bool started = false, open = false;
  std::string seen;
  const std::string big(ParseBehind::kParseHere * 4, 'a');
  ParseBehind behind([&](std::string_view b) {
    std::unique_lock<std::mutex> lock(gateMu);
    if (b == big) {
      started = true;
      gateCv.notify_all();
      gateCv.wait(lock, [&] { return open; });
    }
    seen.append(b);
  });
  behind.Add(big);
  {
    std::unique_lock<std::mutex> lock(gateMu);
    gateCv.wait(lock, [&] { return started; });
  }
  behind.Add("b");  // the thread is inside the large batch now
  {
    std::lock_guard<std::mutex> lock(gateMu);
    open = true;
  }
  gateCv.notify_all();
  behind.CatchUp();
  std::lock_guard<std::mutex> lock(gateMu);
  EXPECT_EQ(seen, big + "b");
}

// The reader of a command's output draws its last frame when told the parse
// has everything: not before, and every time it comes to have it.
TEST(ParseBehind, TellsWhenItHasParsedEverythingAdded) {
  std::mutex mu;
  std::condition_variable cv;
  bool inside = false, open = false;
  int told = 0;
  std::string seen;
  const std::string big(ParseBehind::kParseHere * 4, 'a');
  ParseBehind behind(
      [&](std::string_view b) {
        std::unique_lock<std::mutex> lock(mu);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
        seen.append(b);
      },
      [&] {
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_EQ(seen.size() % big.size(), 0u) << "told with part of a batch parsed";
        ++told;
        cv.notify_all();
      });
  EXPECT_TRUE(behind.CaughtUp());
  behind.Add(big);
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return inside; });
  }
  EXPECT_FALSE(behind.CaughtUp());
  behind.Add(big);  // queued behind the one being parsed
  {
    std::unique_lock<std::mutex> lock(mu);
    EXPECT_EQ(told, 0);
    open = true;
    cv.notify_all();
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return told == 1; }));
    EXPECT_EQ(seen, big + big);
  }
  EXPECT_TRUE(behind.CaughtUp());
  behind.Add(big);
  std::unique_lock<std::mutex> lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return told == 2; }));
}

// Batches of every size, small and large, from a fixed seed: the parser sees
// the very stream added, and CatchUp returns only once it has all of it.
TEST(ParseBehind, MixedBatchesArriveWholeAndInOrder) {
  Parsed p;
  std::string sent;
  {
    ParseBehind behind([&](std::string_view b) { p.Take(b); });
    std::mt19937 rng(13);
    std::uniform_int_distribution<size_t> size(1, ParseBehind::kParseHere * 3);
    for (int i = 0; i < 2010; ++i) {
      std::string batch(size(rng), char('a' + i % 26));
      sent += batch;
      behind.Add(batch);
      if (i % 500 == 499) {
        behind.CatchUp();
        std::lock_guard<std::mutex> lock(p.mu);
        ASSERT_EQ(p.bytes, sent) << "after batch " << i;
      }
    }
  }
  // The destructor parsed what was left.
  EXPECT_EQ(p.bytes, sent);
}

TEST(ParseBehind, EveryByteOnceInOrderAcrossTheRingsEdges) {
  // Adds of every awkward size: tiny, one short of the ring, the ring, more than the ring.
  const size_t ring = ParseBehind::kMaxQueued;
  std::vector<size_t> sizes{1, 3, 4095, 4096, 4097, ring - 1, ring, ring + 1, 3 * ring + 17};
  std::mt19937 rng(13);
  for (int i = 0; i < 200; ++i) sizes.push_back(rng() % 70000);
  Parsed parsed;
  std::string all;
  {
    ParseBehind behind([&](std::string_view b) { parsed.Take(b); });
    for (size_t n : sizes) {
      const std::string piece = Pattern(n, all.size());
      all += piece;
      behind.Add(piece);
      if (n % 5 == 0) {  // now and then the relay stops to look at the model
        behind.CatchUp();
        std::lock_guard<std::mutex> lock(parsed.mu);
        ASSERT_EQ(parsed.bytes.size(), all.size()) << "CatchUp returned before the parser had everything";
      }
    }
  }  // the rest is parsed before the thread ends
  EXPECT_EQ(parsed.bytes.size(), all.size());
  EXPECT_TRUE(parsed.bytes == all) << "bytes lost, doubled or reordered";
  EXPECT_LE(parsed.largest, ParseBehind::kParseStep);
}

TEST(ParseBehind, AddWaitsWhileTheRingIsFull) {
  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  Parsed parsed;
  ParseBehind behind([&](std::string_view b) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return go; });
    parsed.Take(b);
  });
  const std::string flood = Pattern(ParseBehind::kMaxQueued + 1);
  std::atomic<bool> added{false};
  std::thread relay([&] {
    behind.Add(flood);
    added = true;
  });
  // The parser holds everything; one byte more than the ring cannot go in.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(added) << "the queue grew past its bound";
  {
    std::lock_guard<std::mutex> lock(mu);
    go = true;
  }
  cv.notify_all();
  relay.join();
  behind.CatchUp();
  EXPECT_TRUE(parsed.bytes == flood);
}

TEST(ParseBehind, PagesOfABurstGoBackOnceParsed) {
  Parsed parsed;
  ParseBehind behind([&](std::string_view b) { parsed.Take(b); });
  behind.Add("$ ");
  behind.CatchUp();
  EXPECT_LE(behind.ResidentBytes(), ParseBehind::kKept) << "a prompt alone filled the ring";
  for (int i = 0; i < 8; ++i) behind.Add(Pattern(ParseBehind::kMaxQueued / 2, i));
  behind.CatchUp();
  // Given back a moment after the ring empties, not while a burst goes on.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (behind.ResidentBytes() > ParseBehind::kKept && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_LE(behind.ResidentBytes(), ParseBehind::kKept);
  // And the ring still works after giving its pages back.
  behind.Add("after");
  behind.CatchUp();
  EXPECT_EQ(parsed.bytes.substr(parsed.bytes.size() - 5), "after");
}

// The threads of this process.
std::set<pid_t> Threads() {
  std::set<pid_t> ids;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(pid_t(std::stol(e.path().filename().string())));
  }
  return ids;
}

// The system call a thread is blocked in, with its first four arguments;
// nothing while it runs.
struct BlockedCall {
  long number = -1;
  unsigned long args[4] = {};
};
std::optional<BlockedCall> BlockedIn(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string field;
  if (!(in >> field) || field == "running") return std::nullopt;
  BlockedCall c;
  c.number = std::stol(field);
  for (unsigned long& a : c.args) {
    if (!(in >> field)) return std::nullopt;
    a = std::stoul(field, nullptr, 16);
  }
  return c;
}

// Waits (bounded) until the thread sleeps on a futex; says whether that
// wait has a timeout.
::testing::AssertionResult SleepsWithoutTimer(pid_t tid) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    if (std::optional<BlockedCall> c = BlockedIn(tid); c && c->number == SYS_futex) {
      // futex(addr, op, value, timeout, ...): no timeout, no wake-up but a byte's.
      if (c->args[3] == 0) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "the parser waits with a timeout armed";
    }
    if (std::chrono::steady_clock::now() > deadline) return ::testing::AssertionFailure() << "the parser never slept";
    std::this_thread::sleep_for(1ms);
  }
}

// An idle host makes no wake-up: the give-back waits a moment only when a
// burst left pages to give back, not after the start or a prompt.
TEST(ParseBehind, SleepsWithNoTimerWhileNothingIsToGiveBack) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall here";
  const std::set<pid_t> before = Threads();
  Parsed parsed;
  ParseBehind behind([&](std::string_view b) { parsed.Take(b); });
  std::vector<pid_t> added;
  for (pid_t t : Threads()) {
    if (!before.count(t)) added.push_back(t);
  }
  ASSERT_EQ(added.size(), 1u) << "the parser's thread not told apart";
  const pid_t parser = added[0];
  EXPECT_TRUE(SleepsWithoutTimer(parser)) << "at the start";
  // More than the caller parses itself, far less than the pages kept.
  behind.Add(Pattern(ParseBehind::kParseHere + 1));
  behind.CatchUp();
  {
    std::lock_guard<std::mutex> lock(parsed.mu);
    ASSERT_TRUE(parsed.onThread);
  }
  EXPECT_TRUE(SleepsWithoutTimer(parser)) << "after a batch within the pages kept";
  // A burst's pages go back after a moment; then it sleeps as before.
  behind.Add(Pattern(ParseBehind::kKept * 4));
  behind.CatchUp();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (behind.ResidentBytes() > ParseBehind::kKept && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_LE(behind.ResidentBytes(), ParseBehind::kKept);
  EXPECT_TRUE(SleepsWithoutTimer(parser)) << "after the give-back";
}

}  // namespace
}  // namespace qv::platform
