// The interrupt vector table both back ends keep, and the machine's own
// handlers it starts with. Internal to platform/.
#pragma once

#include <array>

#include "platform/platform.h"

namespace qv::platform {

class VectorTable {
 public:
  VectorTable();
  InterruptHandler Get(uint8_t n) const { return table_[n]; }
  void Set(uint8_t n, InterruptHandler h) { table_[n] = h ? h : Default(n); }
  // The machine's own handler: the keyboard's takes the key (it goes on to
  // the program underneath); the others have nothing to do on this system.
  static InterruptHandler Default(uint8_t n);

 private:
  std::array<InterruptHandler, 256> table_;
};

}  // namespace qv::platform
