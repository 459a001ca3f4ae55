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
void InitIsdnUserCh(ChannelRecord*, uint32_t) {}
void InitIsdnNetCh(ChannelRecord*, uint32_t) {}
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
int32_t TupPickup(ChannelRecord*) { return Refuse(); }
int32_t IsdnPickup(uint32_t, int32_t) { return Refuse(); }
int32_t IsupPickup(ChannelRecord*) { return Refuse(); }
int32_t H323Pickup(ChannelRecord*) { return Refuse(); }
int32_t SipPickup(ChannelRecord*) { return Refuse(); }
int32_t TupPickupAnx(ChannelRecord*, int32_t) { return Refuse(); }
int32_t IsupPickupAnx(ChannelRecord*, int32_t) { return Refuse(); }
int32_t Ss1Hangup(ChannelRecord*) { return Refuse(); }
int32_t TupHangup(ChannelRecord*) { return Refuse(); }
int32_t IsdnHangup(uint32_t, int32_t) { return Refuse(); }
int32_t IsupHangup(ChannelRecord*) { return Refuse(); }
int32_t IsupHangupEx(ChannelRecord*, uint8_t) { return Refuse(); }
int32_t H323Hangup(ChannelRecord*, uint32_t) { return Refuse(); }
int32_t SipHangup(ChannelRecord*) { return Refuse(); }

int32_t Ss1AutoDial(ChannelRecord*, const char*) { return Refuse(); }
int32_t TupAutoDial(ChannelRecord*, const char*) { return Refuse(); }
int32_t TupAutoDialEx(ChannelRecord*, const char*, uint16_t) { return Refuse(); }
int32_t IsdnAutoDial(uint32_t, int32_t, const char*) { return Refuse(); }
int32_t IsupAutoDial(ChannelRecord*, const char*) { return Refuse(); }
int32_t H323AutoDial(ChannelRecord*, const char*) { return Refuse(); }
int32_t SipAutoDial(ChannelRecord*, const char*) { return Refuse(); }
int32_t Ss1AppendPhoNum(ChannelRecord*, const char*) { return RefuseZero(); }
int32_t TupAppendPhoNum(ChannelRecord*, const char*) { return RefuseZero(); }
int32_t IsdnAppendPhoNum(uint32_t, int32_t, const char*) { return Refuse(); }
int32_t IsupAppendPhoNum(ChannelRecord*, const char*) { return RefuseZero(); }

int32_t IsdnGetPhoNumLen(uint32_t, int32_t) { return Refuse(); }
int32_t SipGetPhoNumLen(ChannelRecord*) { return Refuse(); }
int32_t IsdnGetPhoNumStr(uint32_t, int32_t, char*) { return Refuse(); }
int32_t H323GetPhoNumStr(ChannelRecord*, char*) { return Refuse(); }
int32_t SipGetPhoNumStr(ChannelRecord*, char*) { return Refuse(); }
int32_t IsdnGet1stPhoNum(uint32_t, int32_t, char*) { return Refuse(); }

int32_t IsdnGetChStateKeepTime(uint32_t, int32_t) { return Refuse(); }
uint32_t SipGetPendingReason(ChannelRecord* ch) { return ch->CallData->PendingReason; }
int32_t SipChkAutoDial(ChannelRecord*) { return Refuse(); }

int32_t Ss1SetKB(ChannelRecord*, uint8_t) { return Refuse(); }
int32_t TupSetKB(ChannelRecord*, uint8_t) { return Refuse(); }
int32_t IsdnSetKB(uint32_t, int32_t, uint8_t) { return Refuse(); }
int32_t IsupSetKB(ChannelRecord*, uint8_t) { return Refuse(); }
int32_t IsdnGetKB(uint32_t, int32_t) { return Refuse(); }
int32_t IsdnEnableAutoSendKB(uint32_t, int32_t, uint32_t) { return Refuse(); }
int32_t IsdnGetAutoSendKBFlag(uint32_t, int32_t) { return Refuse(); }
int32_t Ss1SetTxCallerId(ChannelRecord*, const char*) { return Refuse(); }
int32_t TupSetTxCallerId(ChannelRecord*, const char*) { return Refuse(); }
int32_t IsdnSetTxCallerId(uint32_t, int32_t, const char*) { return Refuse(); }
int32_t IsupSetTxCallerId(ChannelRecord*, const char*) { return Refuse(); }
int32_t H323SetTxCallerId(ChannelRecord*, const char*) { return Refuse(); }
int32_t SipSetTxCallerId(ChannelRecord*, const char*) { return Refuse(); }
int32_t Ss1GetTxCallerId(ChannelRecord*, char*) { return Refuse(); }
int32_t TupGetTxCallerId(ChannelRecord*, char*) { return Refuse(); }
int32_t IsdnGetTxCallerId(uint32_t, int32_t, char*) { return Refuse(); }
int32_t IsupGetTxCallerId(ChannelRecord*, char*) { return Refuse(); }
int32_t H323GetTxCallerId(ChannelRecord*, char*) { return Refuse(); }
int32_t SipGetTxCallerId(ChannelRecord*, char*) { return Refuse(); }
int32_t Ss1SetAutoCallDirection(ChannelRecord*, uint32_t, uint32_t) { return Refuse(); }
int32_t TupSetAutoCallDirection(ChannelRecord*, uint32_t, uint32_t) { return Refuse(); }
int32_t IsdnSetAutoCallDirection(uint32_t, int32_t, uint32_t) { return Refuse(); }
int32_t SipSetAutoCallDirection(ChannelRecord*, uint32_t) { return Refuse(); }
int32_t Ss1GetAutoCallDirection(ChannelRecord*, uint32_t*) { return Refuse(); }
int32_t TupGetAutoCallDirection(ChannelRecord*, uint32_t*) { return Refuse(); }
int32_t IsdnGetAutoCallDirection(uint32_t, int32_t, uint32_t*) { return Refuse(); }
int32_t SipGetAutoCallDirection(ChannelRecord*, uint32_t*) { return Refuse(); }
int32_t SipSetTxUserName(ChannelRecord*, const char*) { return Refuse(); }

uint16_t Ss1DefaultWaitAnswerTicks;
uint16_t IsupDefaultWaitAnswerTicks;
void IsdnSetWaitAutoDialAnswerTime(uint16_t) {}
int32_t Ss1SetWaitAutoDialAnswerTime(ChannelRecord*, int32_t) { return Refuse(); }
int32_t TupSetWaitAutoDialAnswerTime(ChannelRecord*, int32_t) { return Refuse(); }
int32_t IsdnSetWaitAutoDialAnswerTimeEx(uint32_t, int32_t, int32_t) { return Refuse(); }
int32_t IsupSetWaitAutoDialAnswerTime(ChannelRecord*, int32_t) { return Refuse(); }
int32_t SipSetWaitAutoDialAnswerTimeEx(ChannelRecord*, int32_t) { return Refuse(); }

// Nothing to find while the modules are absent.
int32_t TupSearchIdleCallOutCh(uint32_t, uint32_t) { return -1; }
int32_t IsdnSearchIdleCallOutCh(uint32_t, int32_t) { return -1; }
int32_t Ss1SearchIdleCallOutCh(uint32_t) { return -1; }
int32_t H323SearchIdleCallOutCh(uint32_t) { return -1; }
int32_t SipSearchIdleCallOutCh(uint32_t) { return -1; }

int32_t GetSpyPcmOfPcm(int32_t) { return -1; }
int32_t FindSpyCicOfCh(int32_t, int32_t) { return -1; }
uint32_t CheckSpyCic(int32_t) { return 0; }
int32_t GetSpyCicState(int32_t) { return 0; }

int32_t TupBlockLocalCh(ChannelRecord*) { return Refuse(); }
int32_t TupUnblockLocalCh(ChannelRecord*) { return Refuse(); }
int32_t IsdnBlockLocalCh(uint32_t, int32_t) { return Refuse(); }
int32_t IsdnUnblockLocalCh(uint32_t, int32_t) { return Refuse(); }
uint32_t TupQueryLocalChBlockState(ChannelRecord*) { return 0; }
int32_t TupBlockRemoteCh(ChannelRecord*) { return Refuse(); }
int32_t TupUnblockRemoteCh(ChannelRecord*) { return Refuse(); }
int32_t IsupBlockRemoteCh(ChannelRecord*) { return Refuse(); }
int32_t IsupUnblockRemoteCh(ChannelRecord*) { return Refuse(); }
int32_t TupGetRemoteChBlockStatus(ChannelRecord*) { return Refuse(); }
int32_t IsupGetRemoteChBlockStatus(ChannelRecord*) { return Refuse(); }
uint32_t TupQueryLocalPcmBlockState(uint32_t) { return 0; }
int32_t TupBlockLocalPcm(uint32_t) { return Refuse(); }
int32_t TupUnblockLocalPcm(uint32_t) { return Refuse(); }
int32_t IsupBlockRemotePcm(uint32_t, uint32_t) { return Refuse(); }
int32_t IsupUnblockRemotePcm(uint32_t, uint32_t) { return Refuse(); }
int32_t TupBlockRemotePcm(uint32_t, uint32_t) { return Refuse(); }
int32_t TupUnblockRemotePcm(uint32_t, uint32_t) { return Refuse(); }
int32_t IsupGetRemotePcmBlockStatus(uint32_t, int32_t) { return Refuse(); }
int32_t TupGetRemotePcmBlockStatus(uint32_t, int32_t) { return Refuse(); }
int32_t TupGetParameter(ChannelRecord*, uint8_t, uint8_t, uint8_t*, uint16_t, uint16_t*) { return Refuse(); }

}  // namespace vxq
