#include "callctl/callctl_seams.h"

#include "e1/isdn/isdn_link_layer.h"
#include "frame/api_log.h"
#include "frame/channel_record.h"
#include "frame/last_error.h"

namespace vxq {

namespace {

// What every operation of a module that is not built answers.
int32_t Refuse() {
  SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
  return -1;
}
int32_t RefuseZero() {
  Refuse();
  return 0;
}

}  // namespace


void InitSs1Ch(ChannelRecord*, uint32_t) {}
void InitSs1SpyCh(ChannelRecord*) {}
void InitWqnCh(ChannelRecord*, uint32_t) {}
void InitH323Ch(ChannelRecord*, uint32_t) {}
void InitSipCh(ChannelRecord*) {}
int32_t SipGetChState(const ChannelRecord*) { return 0; }

uint32_t CheckIsdnApiOpen(int32_t ch) {
  if (CheckIsdnApiOpen() != 0) return 1;
  LogChReturnError(ch);
  return 0;
}
uint32_t IsdnApiOpen() { return IsdnApiIsOpen() ? 1 : 0; }
uint32_t CheckSs1CallOut(ChannelRecord*) { return uint32_t(RefuseZero()); }
int32_t SipBoardRegStatus(const ChannelRecord*) { return 0; }

int32_t Ss1Pickup(ChannelRecord*) { return Refuse(); }
int32_t H323Pickup(ChannelRecord*) { return Refuse(); }
int32_t SipPickup(ChannelRecord*) { return Refuse(); }
int32_t Ss1Hangup(ChannelRecord*) { return Refuse(); }
int32_t H323Hangup(ChannelRecord*, uint32_t) { return Refuse(); }
int32_t SipHangup(ChannelRecord*) { return Refuse(); }

int32_t Ss1AutoDial(ChannelRecord*, const char*) { return Refuse(); }
int32_t H323AutoDial(ChannelRecord*, const char*) { return Refuse(); }
int32_t SipAutoDial(ChannelRecord*, const char*) { return Refuse(); }
int32_t Ss1AppendPhoNum(ChannelRecord*, const char*) { return RefuseZero(); }

int32_t SipGetPhoNumLen(ChannelRecord*) { return Refuse(); }
int32_t H323GetPhoNumStr(ChannelRecord*, char*) { return Refuse(); }
int32_t SipGetPhoNumStr(ChannelRecord*, char*) { return Refuse(); }

uint32_t SipGetPendingReason(ChannelRecord* ch) { return ch->CallData->PendingReason; }
int32_t SipChkAutoDial(ChannelRecord*) { return Refuse(); }

int32_t Ss1SetKB(ChannelRecord*, uint8_t) { return Refuse(); }
int32_t Ss1SetTxCallerId(ChannelRecord*, const char*) { return Refuse(); }
int32_t H323SetTxCallerId(ChannelRecord*, const char*) { return Refuse(); }
int32_t SipSetTxCallerId(ChannelRecord*, const char*) { return Refuse(); }
int32_t Ss1GetTxCallerId(ChannelRecord*, char*) { return Refuse(); }
int32_t H323GetTxCallerId(ChannelRecord*, char*) { return Refuse(); }
int32_t SipGetTxCallerId(ChannelRecord*, char*) { return Refuse(); }
int32_t Ss1SetAutoCallDirection(ChannelRecord*, uint32_t, uint32_t) { return Refuse(); }
int32_t SipSetAutoCallDirection(ChannelRecord*, uint32_t) { return Refuse(); }
int32_t Ss1GetAutoCallDirection(ChannelRecord*, uint32_t*) { return Refuse(); }
int32_t SipGetAutoCallDirection(ChannelRecord*, uint32_t*) { return Refuse(); }
int32_t SipSetTxUserName(ChannelRecord*, const char*) { return Refuse(); }

uint16_t Ss1DefaultWaitAnswerTicks;
uint32_t IsupDefaultWaitAnswerTicks;
int32_t Ss1SetWaitAutoDialAnswerTime(ChannelRecord*, int32_t) { return Refuse(); }
int32_t SipSetWaitAutoDialAnswerTimeEx(ChannelRecord*, int32_t) { return Refuse(); }

// Nothing to find while the modules are absent.
int32_t Ss1SearchIdleCallOutCh(uint32_t) { return -1; }
int32_t H323SearchIdleCallOutCh(uint32_t) { return -1; }
int32_t SipSearchIdleCallOutCh(uint32_t) { return -1; }

int32_t SipGetRedirectionInfReason(ChannelRecord*) { return Refuse(); }

int32_t GetSpyPcmOfPcm(int32_t) { return -1; }
int32_t FindSpyCicOfCh(int32_t, int32_t) { return -1; }
uint32_t CheckSpyCic(int32_t) { return 0; }
int32_t GetSpyCicState(int32_t) { return 0; }


}  // namespace vxq
