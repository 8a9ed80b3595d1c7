#include "platform/host/parse_behind.h"

#include <signal.h>

namespace qv::platform {

namespace {

// The parser's thread takes no signal: a hang-up, a resize or the end of a
// child is the main thread's to handle, where the terminal is restored.
std::thread StartWithSignalsBlocked(std::function<void()> run) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread t(std::move(run));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

}  // namespace

ParseBehind::ParseBehind(std::function<void(std::string_view)> parse)
    : parse_(std::move(parse)), thread_(StartWithSignalsBlocked([this] { Run(); })) {}

ParseBehind::~ParseBehind() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ParseBehind::Add(std::string_view bytes) {
  if (bytes.empty()) return;
  std::unique_lock<std::mutex> lock(mu_);
  if (bytes.size() <= kParseHere && queued_.empty() && !parsing_) {
    // A few bytes (a typed key's echo) while the thread idles: parsed here,
    // after the relay, for less than waking the thread would cost.
    parsing_ = true;
    lock.unlock();
    parse_(bytes);
    lock.lock();
    parsing_ = false;
    return;
  }
  idle_.wait(lock, [this] { return queued_.size() < kMaxQueued; });
  queued_.append(bytes);
  // A thread still parsing finds the new bytes before it waits again.
  const bool waiting = !parsing_;
  lock.unlock();
  if (waiting) wake_.notify_one();
}

void ParseBehind::CatchUp() {
  std::unique_lock<std::mutex> lock(mu_);
  idle_.wait(lock, [this] { return queued_.empty() && !parsing_; });
}

void ParseBehind::Run() {
  std::string work;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, and nothing left
    work.swap(queued_);
    queued_.clear();
    parsing_ = true;
    lock.unlock();
    idle_.notify_all();  // room in the queue again
    parse_(work);
    work.clear();
    lock.lock();
    parsing_ = false;
    idle_.notify_all();
  }
}

}  // namespace qv::platform
