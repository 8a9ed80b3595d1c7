// Key values and capacities shared by the box engine and the line editor.
// Internal to screen/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::screen::detail {

// Characters (low byte of a key).
inline constexpr uint8_t kEnter = 13, kEsc = 27, kSpace = 32;

// Scan codes (high byte of a key).
inline constexpr uint8_t kScanBackspace = 14, kScanQ = 16, kScanR = 19, kScanI = 23, kScanA = 30,
                         kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75,
                         kScanRight = 77, kScanEnd = 79, kScanDown = 80, kScanPgDn = 81,
                         kScanIns = 82, kScanDel = 83, kScanCtrlLeft = 115, kScanCtrlRight = 116;

// The prompt's edit buffer.
inline constexpr size_t kEditBufferCapacity = 51;

}  // namespace qv::screen::detail
