// Call control as start-up, the channel resources and the board tick reach
// it, and the call modules of the channel kinds that are not built yet.
//
// Those modules (SS1 and ISDN, TUP and ISUP, H.323 and SIP, recording
// line, tapped station) are
// seams here: their set-ups do nothing and their operations refuse with
// LastErrCode 3 "Operation not supported!" until their own files fill them.
#pragma once

#include <cstdint>

#include "board/line_module_seams.h"
#include "callctl/analog_trunk.h"
#include "callctl/call_model.h"
#include "callctl/recording_line.h"
#include "callctl/em_channel.h"
#include "callctl/hook_switch.h"
#include "callctl/line_features.h"
#include "callctl/station.h"
#include "e1/pcm/pcm_link_table.h"

namespace vxq {

struct ChannelRecord;

// Every channel of the board (-1 every usable board) set up by channel type.
void InitCallControl(int32_t board);
// The analog trunk machine: one call event on the channel (analog_trunk.h).
void AnalogChCallProc(ChannelRecord* ch, uint32_t event);

// ---- Media the call machines call (voice/play_engine.cpp) ----
// Play and record stop as the channel's hang-up flags say.
void StopChannelMedia(ChannelRecord* ch);

// ---- Set-ups of the other call modules ----
void InitSs1Ch(ChannelRecord* ch, uint32_t startUp);
void InitSs1SpyCh(ChannelRecord* ch);
void TupInitChannelCallControl(ChannelRecord* ch, uint32_t startUp);  // ss7/tup
void InitIsdnUserCh(ChannelRecord* ch, uint32_t startUp);
void InitIsdnNetCh(ChannelRecord* ch, uint32_t startUp);
void IsupInitCallControl(ChannelRecord* ch, uint32_t startUp);
void InitWqnCh(ChannelRecord* ch, uint32_t startUp);
void InitH323Ch(ChannelRecord* ch, uint32_t startUp);
void InitSipCh(ChannelRecord* ch);
int32_t SipGetChState(const ChannelRecord* ch);

// ---- Gates of the signalling branches ----
// 1 when TUP runs; else error 3 and the channel's error line, 0 (ss7/tup).
uint32_t CheckAutoHandleTup(int32_t ch);
// 1 when the ISDN module is open; else error 3 and the error line, 0.
uint32_t CheckIsdnApiOpen(int32_t ch);
uint32_t IsupOpsEnabled();
uint32_t TupOpsEnabled();  // ss7/tup
uint32_t IsdnApiOpen();
// 1 when the SS1 channel can call out; else its error set, 0.
uint32_t CheckSs1CallOut(ChannelRecord* ch);
// SIP registration status of the channel's board (1 or more: registered).
int32_t SipBoardRegStatus(const ChannelRecord* ch);

// ---- Operations of the other modules: -1 (or 0 where said) with error 3 ----
// Pick-up, hang-up. ISDN forms take the side (0 user, 1 network) and the application channel.
int32_t Ss1Pickup(ChannelRecord* ch);
int32_t TupPickup(ChannelRecord* ch);
int32_t IsdnPickup(uint32_t side, int32_t appCh);
int32_t IsupPickup(ChannelRecord* ch);
int32_t H323Pickup(ChannelRecord* ch);
int32_t SipPickup(ChannelRecord* ch);
int32_t TupPickupAnx(ChannelRecord* ch, int32_t mode);
int32_t IsupPickupAnx(ChannelRecord* ch, int32_t mode);
int32_t Ss1Hangup(ChannelRecord* ch);
int32_t TupHangup(ChannelRecord* ch);
int32_t IsdnHangup(uint32_t side, int32_t appCh);
int32_t IsupHangup(ChannelRecord* ch);
int32_t IsupHangupEx(ChannelRecord* ch, uint8_t cause);
int32_t H323Hangup(ChannelRecord* ch, uint32_t cause);
int32_t SipHangup(ChannelRecord* ch);
// Dialling.
int32_t Ss1AutoDial(ChannelRecord* ch, const char* number);
int32_t TupAutoDial(ChannelRecord* ch, const char* number);
int32_t TupAutoDialEx(ChannelRecord* ch, const char* number, uint16_t value);
int32_t IsdnAutoDial(uint32_t side, int32_t appCh, const char* number);
int32_t IsupAutoDial(ChannelRecord* ch, const char* number);
int32_t H323AutoDial(ChannelRecord* ch, const char* number);
int32_t SipAutoDial(ChannelRecord* ch, const char* number);
int32_t Ss1AppendPhoNum(ChannelRecord* ch, const char* number);  // 0 refused
int32_t TupAppendPhoNum(ChannelRecord* ch, const char* number);  // 0 refused
int32_t IsdnAppendPhoNum(uint32_t side, int32_t appCh, const char* number);
int32_t IsupAppendPhoNum(ChannelRecord* ch, const char* number);  // 0 refused
// Numbers received: lengths, or -1.
int32_t IsdnGetPhoNumLen(uint32_t side, int32_t appCh);
int32_t SipGetPhoNumLen(ChannelRecord* ch);
int32_t IsdnGetPhoNumStr(uint32_t side, int32_t appCh, char* buf);
int32_t H323GetPhoNumStr(ChannelRecord* ch, char* buf);
int32_t SipGetPhoNumStr(ChannelRecord* ch, char* buf);
int32_t IsdnGet1stPhoNum(uint32_t side, int32_t appCh, char* buf);
// States.
int32_t IsdnGetChStateKeepTime(uint32_t side, int32_t appCh);
uint32_t SipGetPendingReason(ChannelRecord* ch);
int32_t SipChkAutoDial(ChannelRecord* ch);
// Signalling parameters.
int32_t Ss1SetKB(ChannelRecord* ch, uint8_t kb);
int32_t TupSetKB(ChannelRecord* ch, uint8_t kb);
int32_t IsdnSetKB(uint32_t side, int32_t appCh, uint8_t kb);
int32_t IsupSetKB(ChannelRecord* ch, uint8_t kb);
int32_t IsdnGetKB(uint32_t side, int32_t appCh);
int32_t IsdnEnableAutoSendKB(uint32_t side, int32_t appCh, uint32_t flag);
int32_t IsdnGetAutoSendKBFlag(uint32_t side, int32_t appCh);
int32_t Ss1SetTxCallerId(ChannelRecord* ch, const char* text);
int32_t TupSetTxCallerId(ChannelRecord* ch, const char* text);
int32_t IsdnSetTxCallerId(uint32_t side, int32_t appCh, const char* text);
int32_t IsupSetTxCallerId(ChannelRecord* ch, const char* text);
int32_t H323SetTxCallerId(ChannelRecord* ch, const char* text);
int32_t SipSetTxCallerId(ChannelRecord* ch, const char* text);
int32_t Ss1GetTxCallerId(ChannelRecord* ch, char* buf);
int32_t TupGetTxCallerId(ChannelRecord* ch, char* buf);
int32_t IsdnGetTxCallerId(uint32_t side, int32_t appCh, char* buf);
int32_t IsupGetTxCallerId(ChannelRecord* ch, char* buf);
int32_t H323GetTxCallerId(ChannelRecord* ch, char* buf);
int32_t SipGetTxCallerId(ChannelRecord* ch, char* buf);
int32_t Ss1SetAutoCallDirection(ChannelRecord* ch, uint32_t enable, uint32_t direction);
int32_t TupSetAutoCallDirection(ChannelRecord* ch, uint32_t enable, uint32_t direction);
int32_t IsdnSetAutoCallDirection(uint32_t side, int32_t appCh, uint32_t direction);
int32_t SipSetAutoCallDirection(ChannelRecord* ch, uint32_t direction);
int32_t Ss1GetAutoCallDirection(ChannelRecord* ch, uint32_t* direction);
int32_t TupGetAutoCallDirection(ChannelRecord* ch, uint32_t* direction);
int32_t IsdnGetAutoCallDirection(uint32_t side, int32_t appCh, uint32_t* direction);
int32_t SipGetAutoCallDirection(ChannelRecord* ch, uint32_t* direction);
int32_t SipSetTxUserName(ChannelRecord* ch, const char* text);
// Answer times.
extern uint16_t Ss1DefaultWaitAnswerTicks;
extern uint16_t IsupDefaultWaitAnswerTicks;
void IsdnSetWaitAutoDialAnswerTime(uint16_t seconds);
int32_t Ss1SetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds);
int32_t TupSetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds);
int32_t IsdnSetWaitAutoDialAnswerTimeEx(uint32_t side, int32_t appCh, int32_t seconds);
int32_t IsupSetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds);
int32_t SipSetWaitAutoDialAnswerTimeEx(ChannelRecord* ch, int32_t seconds);
// Searches for an idle channel to call out on: the application channel, or -1.
// ISUP's search (ss7/isup) gives the circuit index; IsupCircuitAppCh turns it
// into the circuit's application channel (-1 none).
int32_t IsupSearchIdleCallOutCh(uint32_t mode, uint32_t value);
int32_t IsupCircuitAppCh(int32_t circuit);
int32_t TupSearchIdleCallOutCh(uint32_t mode, uint32_t value);
int32_t IsdnSearchIdleCallOutCh(uint32_t side, int32_t value);
int32_t Ss1SearchIdleCallOutCh(uint32_t value);
int32_t H323SearchIdleCallOutCh(uint32_t value);
int32_t SipSearchIdleCallOutCh(uint32_t value);

// ---- Trunk monitoring: the monitored circuit of a channel on a monitoring board ----
// The monitored PCM of a local PCM, -1 none.
int32_t GetSpyPcmOfPcm(int32_t pcm);
// The first monitored circuit of the PCM whose timeslot names the channel
// in either direction, -1 none.
int32_t FindSpyCicOfCh(int32_t spyPcm, int32_t appCh);
uint32_t CheckSpyCic(int32_t cic);
int32_t GetSpyCicState(int32_t cic);

// ---- Blocking ----
int32_t TupBlockLocalCh(ChannelRecord* ch);
int32_t TupUnblockLocalCh(ChannelRecord* ch);
int32_t IsdnBlockLocalCh(uint32_t side, int32_t appCh);
int32_t IsdnUnblockLocalCh(uint32_t side, int32_t appCh);
uint32_t TupQueryLocalChBlockState(ChannelRecord* ch);
int32_t TupBlockRemoteCh(ChannelRecord* ch);
int32_t TupUnblockRemoteCh(ChannelRecord* ch);
int32_t IsupBlockRemoteCh(ChannelRecord* ch);
int32_t IsupUnblockRemoteCh(ChannelRecord* ch);
int32_t TupGetRemoteChBlockStatus(ChannelRecord* ch);
int32_t IsupGetRemoteChBlockStatus(ChannelRecord* ch);
// PCM links (e1/pcm/pcm_link_table.h): PcmSignallingMode 7 means SS7;
// PcmSs7UserPart 1 ISUP, else TUP.
uint32_t TupQueryLocalPcmBlockState(uint32_t pcm);
int32_t TupBlockLocalPcm(uint32_t pcm);
int32_t TupUnblockLocalPcm(uint32_t pcm);
int32_t IsupBlockRemotePcm(uint32_t pcm, uint32_t mode);
int32_t IsupUnblockRemotePcm(uint32_t pcm, uint32_t mode);
int32_t TupBlockRemotePcm(uint32_t pcm, uint32_t mode);
int32_t TupUnblockRemotePcm(uint32_t pcm, uint32_t mode);
int32_t IsupGetRemotePcmBlockStatus(uint32_t pcm, int32_t mode);
int32_t TupGetRemotePcmBlockStatus(uint32_t pcm, int32_t mode);
// A parameter of a received TUP message into buffer (size bytes, at least 2).
int32_t TupGetParameter(ChannelRecord* ch, uint8_t msgType, uint8_t param, uint8_t* buffer, uint16_t size,
                        uint16_t* length);

}  // namespace vxq
