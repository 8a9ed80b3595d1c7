/*
 * Runs a callable on a new pthread, started on a different CPU from its creator's where the
 * affinity mask allows. The heap-allocated Start carries the callable and original mask across to
 * RunStart, which frees it. Destruction and move assignment both go through Join, so either can
 * block until the callable returns.
 */
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <memory>
#include <system_error>

#include "platform/platform.h"

namespace qv::platform {

namespace {

struct Start {
  std::function<void()> run;
  cpu_set_t everywhere;
  bool placed = false;
};

void* RunStart(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  // Placed away from its creator only to begin at once: from here on it may
  // run wherever its creator may.
  if (start->placed) sched_setaffinity(0, sizeof start->everywhere, &start->everywhere);
  start->run();
  return nullptr;
}

}  // namespace

Thread::Thread(std::function<void()> run) {
  auto start = std::make_unique<Start>();
  start->run = std::move(run);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (sched_getaffinity(0, sizeof start->everywhere, &start->everywhere) == 0) {
    cpu_set_t elsewhere = start->everywhere;
    const int here = sched_getcpu();
    // The count check keeps the mask from becoming empty: from {0,2,3} on CPU 2 the thread starts
    // on {0,3}; from {2} it is left alone.
    if (here >= 0 && here < CPU_SETSIZE && CPU_ISSET(here, &elsewhere) && CPU_COUNT(&elsewhere) > 1) {
      CPU_CLR(here, &elsewhere);
      start->placed = pthread_attr_setaffinity_np(&attr, sizeof elsewhere, &elsewhere) == 0;
    }
  }
  // A new thread inherits its creator's signal mask, so blocking must precede pthread_create.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  const int err = pthread_create(&id_, &attr, RunStart, start.get());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (err != 0) throw std::system_error(err, std::generic_category(), "pthread_create");
  // The thread may already have freed the block; release() only forgets the pointer.
  start.release();  // the thread's now
  running_ = true;
}

Thread::Thread(Thread&& other) noexcept : id_(other.id_), running_(other.running_) { other.running_ = false; }

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Join();
    id_ = other.id_;
    running_ = other.running_;
    other.running_ = false;
  }
  return *this;
}

Thread::~Thread() { Join(); }

void Thread::Join() {
  if (!running_) return;
  pthread_join(id_, nullptr);
  running_ = false;
}

}  // namespace qv::platform
