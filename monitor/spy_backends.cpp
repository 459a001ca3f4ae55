#include "monitor/spy_backends.h"

#include <cstring>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/q931_monitor.h"
#include "monitor/spy_tables.h"

namespace vxq {

namespace {

constexpr int32_t kSpyNumberMax = 63;  // what the exports' buffers are given at most

const CallDataBlock* ActiveCall(const SpyTimeslotRecord& slot) {
  const ChannelRecord* active = LoadShared(slot.ActiveCh);
  return active != nullptr ? &active->OwnCallData : nullptr;
}

}  // namespace

int32_t GetSpyHangupInfo(int32_t cic) {
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  return slot != nullptr ? int32_t(LoadShared(slot->HangupInfo)) : -1;
}

int32_t GetSpyCallerId(int32_t cic, char* buffer) {
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  if (slot == nullptr || buffer == nullptr) return 0;
  buffer[0] = '\0';
  if (slot->Kind == SPY_ISDN) return Q931GetCallerId(cic, buffer);
  const CallDataBlock* call = ActiveCall(*slot);
  if (call == nullptr) return 0;
  // Only the printable characters of the stored number.
  int32_t n = 0;
  const uint32_t length = call->CallerIdLen < sizeof call->CallerId ? call->CallerIdLen : sizeof call->CallerId;
  for (uint32_t i = 0; i < length && n < kSpyNumberMax; ++i) {
    const char c = call->CallerId[i];
    if (c >= 0x20 && c <= 0x7E) buffer[n++] = c;
  }
  buffer[n] = '\0';
  return n;
}

int32_t GetSpyCalleeId(int32_t cic, char* buffer) {
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  if (slot == nullptr || buffer == nullptr) return 0;
  buffer[0] = '\0';
  if (slot->Kind == SPY_ISDN) return Q931GetCalleeId(cic, buffer);
  const CallDataBlock* call = ActiveCall(*slot);
  if (call == nullptr) return 0;
  int32_t n = call->RxPhoNumLen;
  if (n < 0) n = 0;
  if (n > int32_t(sizeof call->RxPhoNum)) n = int32_t(sizeof call->RxPhoNum);
  std::memcpy(buffer, call->RxPhoNum, size_t(n));
  buffer[n] = '\0';
  return n;
}

int32_t GetSpyConId(int32_t cic, char* buffer) {
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  if (slot == nullptr || buffer == nullptr) return 0;
  buffer[0] = '\0';
  return slot->Kind == SPY_ISDN ? Q931GetConnectedNumber(cic, buffer) : 0;
}

int32_t GetSpyCallerType(int32_t cic) {
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  return slot != nullptr && slot->Kind == SPY_ISDN ? Q931GetCallerType(cic) : -1;
}

int32_t GetSpyCalleeType(int32_t cic) {
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  return slot != nullptr && slot->Kind == SPY_ISDN ? Q931GetCalleeType(cic) : -1;
}

int32_t GetSpyCallInCh(int32_t cic) {
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  if (slot == nullptr) return -1;
  if (slot->Kind == SPY_ISDN) return Q931GetCallInCh(cic);
  const ChannelRecord* active = LoadShared(slot->ActiveCh);
  return active != nullptr ? active->AppCh : -1;
}

int32_t GetSpyCallOutCh(int32_t cic) {
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  if (slot == nullptr) return -1;
  if (slot->Kind == SPY_ISDN) return Q931GetCallOutCh(cic);
  const ChannelRecord* active = LoadShared(slot->ActiveCh);
  if (active == nullptr || slot->Ch0 == nullptr || slot->Ch1 == nullptr) return -1;
  return active->AppCh == slot->Ch0->AppCh ? slot->Ch1->AppCh : slot->Ch0->AppCh;
}

int32_t GetSpyLinkStatus(int32_t trunk, uint8_t direction) {
  if (trunk < 0 || trunk >= TotalSpyPcm || direction > 1 || SpyPcmTable == nullptr) return -1;
  return LoadShared(SpyPcmTable[trunk].Dir[direction].LinkUp);
}

}  // namespace vxq
