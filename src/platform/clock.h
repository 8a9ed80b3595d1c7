// The clock every wait and timer of the platform measures in: the event
// loops' ticks and key timeouts, the printer's waits. Internal to platform/.
#pragma once

#include <time.h>

#include <cstdint>

namespace qv::platform {

// Milliseconds of the monotonic clock.
inline int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace qv::platform
