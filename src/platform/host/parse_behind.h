// Parsing behind the relay: the resident host hands the bytes it has passed
// on to the terminal to a thread of their own, which feeds them to the
// screen underneath, so the relay never waits for the model. The host reads
// the model only after CatchUp, while no byte is being added (a pop-up, a
// resize). Internal to platform/.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qv::platform {

class ParseBehind {
 public:
  explicit ParseBehind(std::function<void(std::string_view)> parse);
  // Parses what is left, then ends the thread.
  ~ParseBehind();
  ParseBehind(const ParseBehind&) = delete;
  ParseBehind& operator=(const ParseBehind&) = delete;

  // Queues bytes; waits while more than kMaxQueued wait already, so the
  // queue's memory has a bound. Up to kParseHere bytes added while nothing
  // waits are parsed on the caller's thread before Add returns. Called from
  // one thread only, the one that calls CatchUp.
  void Add(std::string_view bytes);
  // Returns once everything added has been parsed.
  void CatchUp();

  static constexpr size_t kMaxQueued = 1 << 20;
  static constexpr size_t kParseHere = 256;

 private:
  void Run();

  std::function<void(std::string_view)> parse_;
  std::mutex mu_;
  std::condition_variable wake_, idle_;
  std::string queued_;
  bool parsing_ = false, stop_ = false;
  std::thread thread_;
};

}  // namespace qv::platform
