#include "ip/sip/sip_port_range.h"

#include <new>

#include "ip/sip/sip_binding.h"

namespace vxq {

SipUtilsPortRange* NewSipPortRange() {
  auto* r = new (std::nothrow) SipUtilsPortRange;
  if (r == nullptr) return nullptr;
  r->Mutex = QorSipCommonMutexInit();
  if (r->Mutex == nullptr) {
    delete r;
    return nullptr;
  }
  return r;
}

void DestroySipPortRange(SipUtilsPortRange* range) {
  if (range == nullptr) return;
  QorSipCommonMutexDestory(range->Mutex);
  delete range;
}

void SetRange(SipUtilsPortRange* range, uint32_t first, uint32_t last) {
  if (range == nullptr) return;
  if ((first & 1u) != 0) ++first;
  if (first < 1024) first = 1024;
  if (first > 65500) first = 65500;
  last = last > first ? last : first + 35;
  if (last >= 65535) last = 65535;
  QorSipCommonMutexLock(range->Mutex);
  range->FirstPort = first;
  range->LastPort = last;
  range->NextPort = first;
  QorSipCommonMutexUnLock(range->Mutex);
}

uint32_t NextPort(SipUtilsPortRange* range, uint32_t step) {
  if (range == nullptr) return 0;
  QorSipCommonMutexLock(range->Mutex);
  if (range->NextPort < range->FirstPort || range->NextPort + step > range->LastPort + 1) {
    range->NextPort = range->FirstPort;
  }
  uint32_t port = 0;
  if (range->NextPort != 0) {
    if ((step & 1u) == 0) range->NextPort &= ~1u;
    port = range->NextPort;
    range->NextPort = (range->NextPort + step) % 65536u;
  }
  QorSipCommonMutexUnLock(range->Mutex);
  return port;
}

uint32_t GetLastPort(SipUtilsPortRange* range) {
  if (range == nullptr) return 0;
  QorSipCommonMutexLock(range->Mutex);
  const uint32_t last = range->LastPort;
  QorSipCommonMutexUnLock(range->Mutex);
  return last;
}

uint32_t GetSize(SipUtilsPortRange* range) {
  if (range == nullptr) return 0;
  QorSipCommonMutexLock(range->Mutex);
  const uint32_t size = range->LastPort - range->FirstPort + 1;
  QorSipCommonMutexUnLock(range->Mutex);
  return size;
}

}  // namespace vxq
