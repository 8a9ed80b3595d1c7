// Parsing behind the relay: every byte added reaches the parser once, in the
// order added, whether the thread parses it or the caller does.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/host/parse_behind.h"

namespace qv::platform {
namespace {

// What the parser was given, and on which threads.
struct Parsed {
  std::mutex mu;
  std::string bytes;
  bool onCaller = false, onThread = false;
  std::thread::id caller = std::this_thread::get_id();

  void Take(std::string_view b) {
    std::lock_guard<std::mutex> lock(mu);
    bytes.append(b);
    (std::this_thread::get_id() == caller ? onCaller : onThread) = true;
  }
};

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

}  // namespace
}  // namespace qv::platform
