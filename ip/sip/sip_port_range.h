// An RTP port range of the SIP card manager: the default one of [SIP]
// RTPRange and one per board whose RTP runs on its DSP. Ports are handed
// out round the range under the range's own module mutex.
#pragma once

#include <cstdint>

#include "modules/contract/sip_contract.h"

namespace vxq {

struct SipUtilsPortRange {
  uint32_t NextPort = 0;
  uint32_t FirstPort = 0;
  uint32_t LastPort = 0;
  SipMutex* Mutex = nullptr;
};

// A range with its mutex, or null when either cannot be made.
SipUtilsPortRange* NewSipPortRange();
void DestroySipPortRange(SipUtilsPortRange* range);
// The first port even and within 1024..65500; the last above it (else the
// first + 35), at most 65535; the next port restarts at the first.
void SetRange(SipUtilsPortRange* range, uint32_t first, uint32_t last);
// The next port (made even for an even step), 0 for a range never set.
uint32_t NextPort(SipUtilsPortRange* range, uint32_t step);
uint32_t GetLastPort(SipUtilsPortRange* range);
uint32_t GetSize(SipUtilsPortRange* range);

}  // namespace vxq
