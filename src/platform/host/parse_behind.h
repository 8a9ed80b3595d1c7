// Parsing behind the relay: the resident host hands the bytes it has passed
// on to the terminal to a thread of their own, which feeds them to the
// screen underneath, so the relay never waits for the model (a few bytes
// while that thread idles, a key's echo, the relay parses itself once they
// have gone out: cheaper than waking the thread). The host reads
// the model only after CatchUp, while no byte is being added (a pop-up, a
// resize). Internal to platform/.
//
// A command's output in the foreground is parsed so too: its reader draws a
// frame from the model as it stands (the parse takes a lock of the owner's
// around each step), and learns from `caughtUp` that the parse has nothing
// left, so the last frame shows the last byte.
//
// The bytes wait in one ring of fixed size, mapped once: a burst of output
// costs no allocation, and once the parser has caught up the pages it filled
// are given back, so a host that sat through a flood is as small as before.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

#include "platform/platform.h"

namespace qv::platform {

class ParseBehind {
 public:
  // `caughtUp`, if given, is called on the parse thread each time it has
  // parsed everything added so far.
  explicit ParseBehind(std::function<void(std::string_view)> parse,
                       std::function<void()> caughtUp = {});
  // Parses what is left, then ends the thread.
  ~ParseBehind();
  ParseBehind(const ParseBehind&) = delete;
  ParseBehind& operator=(const ParseBehind&) = delete;

  // Queues bytes of any length; waits while the ring is full, so the queue's
  // memory has a bound. Up to kParseHere bytes added while nothing waits are
  // parsed on the caller's thread before Add returns. Called from one thread
  // only, the one that calls CatchUp.
  void Add(std::string_view bytes);
  // Returns once everything added has been parsed.
  void CatchUp();
  // The thread is woken only once this many bytes wait (or at CatchUp), not
  // for every Add: where nobody reads the model between catch-ups (the
  // resident host), a flood's reads then cost the relay no wake-up each.
  void WakeEvery(size_t bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    wakeEvery_ = bytes;
  }
  // Everything added has been parsed.
  bool CaughtUp();
  // How much of the ring is in memory now (whole pages).
  size_t ResidentBytes() const;

  // The ring: four reads of the relay, enough for the parser to work on one
  // while the relay fills the next.
  static constexpr size_t kMaxQueued = 256 * 1024;
  // The most the parser takes at once, so room comes back as it goes.
  static constexpr size_t kParseStep = 64 * 1024;
  // What stays in memory of the ring while the child is quiet: the echo of
  // typed keys and a prompt fit, so an interactive shell touches no other page.
  static constexpr size_t kKept = 16 * 1024;
  static constexpr size_t kParseHere = 256;

 private:
  void Run();
  // Pre: the lock is held and nothing waits in the ring.
  void GiveBackPages();

  std::function<void(std::string_view)> parse_;
  std::function<void()> caughtUp_;
  char* ring_;
  std::mutex mu_;
  std::condition_variable wake_, idle_;
  size_t head_ = 0;    // the next byte to parse
  size_t queued_ = 0;  // bytes waiting from head_ on (wrapping)
  size_t used_ = 0;    // how far into the ring bytes went since the last give-back
  bool parsing_ = false, stop_ = false;
  size_t wakeEvery_ = 0;
  Thread thread_;
};

}  // namespace qv::platform
