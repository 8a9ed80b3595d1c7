#include "platform/host/parse_behind.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

namespace qv::platform {

namespace {

// How long the ring must have been empty before its pages go back: within a
// burst it empties now and then, and giving pages back there would only
// fault them in again on the relay's side.
constexpr auto kGiveBackAfter = std::chrono::milliseconds(100);

// Pages of its own, so that they can be given back whole; untouched ones cost nothing.
char* MapRing() {
  void* p = mmap(nullptr, ParseBehind::kMaxQueued, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
  return static_cast<char*>(p);
}

}  // namespace

ParseBehind::ParseBehind(std::function<void(std::string_view)> parse, std::function<void()> caughtUp)
    : parse_(std::move(parse)), caughtUp_(std::move(caughtUp)), ring_(MapRing()), thread_([this] { Run(); }) {}

ParseBehind::~ParseBehind() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.Join();
  munmap(ring_, kMaxQueued);
}

void ParseBehind::Add(std::string_view bytes) {
  if (bytes.empty()) return;
  std::unique_lock<std::mutex> lock(mu_);
  if (bytes.size() <= kParseHere && queued_ == 0 && !parsing_) {
    // A few bytes (a typed key's echo) while the thread idles: parsed here,
    // after the relay, for less than waking the thread would cost.
    parsing_ = true;
    lock.unlock();
    parse_(bytes);
    lock.lock();
    parsing_ = false;
    return;
  }
  for (;;) {
    idle_.wait(lock, [this] { return queued_ < kMaxQueued; });
    // Copied under the lock: the parser gives pages back only while it holds
    // it and the ring is empty.
    const size_t tail = (head_ + queued_) % kMaxQueued;
    const size_t n = std::min({bytes.size(), kMaxQueued - queued_, kMaxQueued - tail});
    std::memcpy(ring_ + tail, bytes.data(), n);
    queued_ += n;
    used_ = std::max(used_, tail + n);
    bytes.remove_prefix(n);
    // A thread still parsing finds the new bytes before it waits again.
    const bool waiting = !parsing_ && queued_ >= wakeEvery_;
    lock.unlock();
    if (waiting) wake_.notify_one();
    if (bytes.empty()) return;
    lock.lock();
  }
}

void ParseBehind::CatchUp() {
  std::unique_lock<std::mutex> lock(mu_);
  if (queued_ > 0 && !parsing_) wake_.notify_one();  // bytes may wait unwoken
  idle_.wait(lock, [this] { return queued_ == 0 && !parsing_; });
}

bool ParseBehind::CaughtUp() {
  std::lock_guard<std::mutex> lock(mu_);
  return queued_ == 0 && !parsing_;
}

size_t ParseBehind::ResidentBytes() const {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((kMaxQueued + page - 1) / page);
  if (mincore(ring_, kMaxQueued, in.data()) != 0) return kMaxQueued;
  return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) * page;
}

void ParseBehind::GiveBackPages() {
  if (used_ <= kKept) return;
  madvise(ring_ + kKept, used_ - kKept, MADV_DONTNEED);
  used_ = kKept;
}

void ParseBehind::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  const auto waiting = [this] { return stop_ || queued_ > 0; };
  for (;;) {
    // Only pages to give back arm the timer: with none (at the start, after
    // a prompt) the thread sleeps until bytes come.
    if (used_ <= kKept) {
      wake_.wait(lock, waiting);
    } else if (!wake_.wait_for(lock, kGiveBackAfter, waiting)) {
      GiveBackPages();
      wake_.wait(lock, waiting);
    }
    if (queued_ == 0) return;  // stopping, and nothing left
    const size_t n = std::min({queued_, kParseStep, kMaxQueued - head_});
    parsing_ = true;
    lock.unlock();
    parse_(std::string_view(ring_ + head_, n));
    lock.lock();
    parsing_ = false;
    queued_ -= n;
    // An empty ring starts again at its first page, the one kept mapped.
    head_ = queued_ == 0 ? 0 : (head_ + n) % kMaxQueued;
    idle_.notify_all();  // room in the ring, and perhaps nothing left
    if (queued_ == 0 && caughtUp_) {
      lock.unlock();
      caughtUp_();
      lock.lock();
    }
  }
}

}  // namespace qv::platform
