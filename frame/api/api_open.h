// Whether the API is open: every export but the driver-wide log and
// last-error ones is refused until a start has succeeded.
#pragma once

#include <atomic>
#include <cstdint>

namespace vxq {

// 1 from the end of a successful start until the close begins, else 0.
extern std::atomic<uint32_t> ApiEnabled;

void SetApiEnabled(uint32_t enabled);

// 1 when the API is open. Otherwise sets the last error to code 1 "Fata
// error: API call disabled!", finishes the thread's line with "return=ERROR:
// API not open yet!" while LogMode is not 0, and returns 0.
uint32_t CheckApiOpen();

// The same, finishing the line only when writeLine is true; the export frame
// passes whether it formed a head, so that a refusal never finishes a stale line.
uint32_t CheckApiOpen(bool writeLine);

}  // namespace vxq
