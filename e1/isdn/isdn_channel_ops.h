// The ISDN channels' back ends of the common call-control exports
// (callctl/call_control_api.cpp dispatches to them by channel type).
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// Each takes the side (0 user, 1 network) and the application channel.
int32_t IsdnPickup(uint32_t side, int32_t appCh);
int32_t IsdnHangup(uint32_t side, int32_t appCh);
int32_t IsdnAutoDial(uint32_t side, int32_t appCh, const char* number);
int32_t IsdnAppendPhoNum(uint32_t side, int32_t appCh, const char* number);
// Numbers received: lengths, or -1.
int32_t IsdnGetPhoNumLen(uint32_t side, int32_t appCh);
int32_t IsdnGetPhoNumStr(uint32_t side, int32_t appCh, char* buf);
int32_t IsdnGet1stPhoNum(uint32_t side, int32_t appCh, char* buf);
// States.
int32_t IsdnGetChStateKeepTime(uint32_t side, int32_t appCh);
int32_t IsdnSetKB(uint32_t side, int32_t appCh, uint8_t kb);
int32_t IsdnGetKB(uint32_t side, int32_t appCh);
int32_t IsdnEnableAutoSendKB(uint32_t side, int32_t appCh, uint32_t flag);
int32_t IsdnGetAutoSendKBFlag(uint32_t side, int32_t appCh);
int32_t IsdnSetTxCallerId(uint32_t side, int32_t appCh, const char* text);
int32_t IsdnGetTxCallerId(uint32_t side, int32_t appCh, char* buf);
int32_t IsdnSetAutoCallDirection(uint32_t side, int32_t appCh, uint32_t direction);
int32_t IsdnGetAutoCallDirection(uint32_t side, int32_t appCh, uint32_t* direction);
void IsdnSetWaitAutoDialAnswerTime(uint16_t seconds);
int32_t IsdnSetWaitAutoDialAnswerTimeEx(uint32_t side, int32_t appCh, int32_t seconds);
int32_t IsdnSearchIdleCallOutCh(uint32_t side, int32_t value);
int32_t IsdnBlockLocalCh(uint32_t side, int32_t appCh);
int32_t IsdnUnblockLocalCh(uint32_t side, int32_t appCh);
// Each character into the transmit ring: the DTMF characters as they are,
// any other as a pause (',').
void IsdnTxDtmf(ChannelRecord* ch, const char* text, uint32_t length);

}  // namespace vxq
