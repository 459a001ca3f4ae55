// SS1 CAS and R2 signalling: the primitives that send CAS values and R2
// tones and set R2 reception, the compelled-cycle watcher, and the board
// messages 16..19.
#include "e1/ss1/ss1_signalling.h"

#include "board/board_commands.h"
#include "board/board_messages.h"
#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "e1/ss1/ss1_channel_ops.h"
#include "e1/ss1/ss1_config.h"
#include "e1/ss1/ss1_call_machine.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "vxq_j8/event_api.h"

namespace vxq {
namespace {

constexpr uint8_t kMsgR2Sent = 16, kMsgR2 = 17, kMsgR2Stop = 18, kMsgCas = 19;
constexpr uint32_t kRawCallerIdMax = sizeof(CallDataBlock::RawCallerId);

int32_t Command(ChannelRecord* ch, uint8_t code, const void* data, uint16_t length) {
  return SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), code, data, length);
}

bool HasDirection(const ChannelRecord* ch) { return LoadShared(ch->CallData->Ss1Direction) != 0; }

// With MfcR2ToRxCallerIdBuf every received R2 value (0 for a stop) also
// goes into the raw caller-ID buffer, as far as it has room.
void AppendRawCallerId(ChannelRecord* ch, uint8_t value) {
  if (Ss1Config.MfcR2ToRxCallerIdBuf == 0) return;
  CallDataBlock& b = *ch->CallData;
  const uint32_t n = LoadShared(b.RawCallerIdLen);
  if (n >= kRawCallerIdMax) return;
  b.RawCallerId[n] = value;
  StoreShared<uint32_t>(b.RawCallerIdLen, n + 1);
  PostChEvent(*ch, E_CHG_CIDExBuf, n + 1);
}

// The call event of a received CAS value: 64 + value for the ASB variant,
// else by bits a and b.
uint32_t CasEvent(uint8_t value) {
  if (Ss1Config.ProtocolType == 2) return E_SS1_ASB_CAS + value;
  return E_SS1_CAS00 + ((value >> 2) & 0x3);
}

void OnCas(ChannelRecord* ch, uint8_t value) {
  Ss1ChBlock& s = ch->Ss1;
  StoreShared(s.LastRxCas, value);
  const bool asb = Ss1Config.ProtocolType == 2;
  // A value with a, b, c, d all 0 is kept but not reported.
  if (!asb && (value & 0x0F) == 0) return;
  WriteSs1Log(ch->AppCh, value, SS1_LOG_RX, SS1_LOG_CAS);
  if (HasDirection(ch) && (!asb || value <= 15)) Ss1OnEvent(ch, CasEvent(value));
  PostChEvent(*ch, E_RCV_CAS, value);
}

void OnR2(ChannelRecord* ch, uint32_t type, uint8_t value) {
  if (type == kMsgR2) WriteSs1Log(ch->AppCh, value, SS1_LOG_RX, SS1_LOG_R2);
  StoreShared(ch->Ss1.LastRxR2, value);
  PostChEvent(*ch, E_RCV_R2, value);
  if (HasDirection(ch)) {
    // The call machine first, then the watcher.
    Ss1OnEvent(ch, type);
    Ss1MfcCycleProc(ch, type);
  }
  AppendRawCallerId(ch, value);
}

}  // namespace

void Ss1SendCas(ChannelRecord* ch, uint8_t value) {
  WriteSs1Log(ch->AppCh, value, SS1_LOG_TX, SS1_LOG_CAS);
  StoreShared(ch->Ss1.TxCas, value);
  Command(ch, BCMD_TX_CAS, &value, 1);
}

int32_t Ss1SendR2(ChannelRecord* ch, uint8_t mode, uint8_t signal, uint32_t ticks) {
  Ss1ChBlock& s = ch->Ss1;
  StoreShared<uint32_t>(s.TxR2Mode, mode);
  StoreShared(s.TxR2, signal);
  WriteSs1Log(ch->AppCh, signal, SS1_LOG_TX, SS1_LOG_R2);
  const uint8_t data[6] = {mode, signal, uint8_t(ticks), uint8_t(ticks >> 8), uint8_t(ticks >> 16), uint8_t(ticks >> 24)};
  return Command(ch, BCMD_TX_R2, data, sizeof data);
}

void Ss1StopSendR2(ChannelRecord* ch) {
  StoreShared<uint8_t>(ch->Ss1.TxR2, 0);
  Command(ch, BCMD_STOP_TX_R2, nullptr, 0);
}

int32_t Ss1SetRxR2Mode(ChannelRecord* ch, uint8_t mode, uint8_t param) {
  Ss1ChBlock& s = ch->Ss1;
  StoreShared<uint32_t>(s.RxR2Mode, mode);
  StoreShared<uint32_t>(s.RxR2Param, param);
  const uint8_t data[2] = {mode, param};
  return Command(ch, BCMD_R2_RX_MODE, data, sizeof data);
}

void Ss1StartMfcCycle(ChannelRecord* ch, uint8_t signal, uint32_t waitKB) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  Ss1SendR2(ch, kR2Forward, signal, kR2UntilStopped);
  ch->Ss1.CycleWaitKB = waitKB;
  Ss1MfcCycleProc(ch, E_SS1_CYCLE_START);
}

void Ss1CancelMfcCycle(ChannelRecord* ch) { Ss1MfcCycleProc(ch, E_SS1_CYCLE_CANCEL); }

void Ss1MfcCycleProc(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("Ss1MfcCycleProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
  Ss1ChBlock& s = ch->Ss1;
  // An idle watcher has nothing to count: the tick leaves it without the lock.
  if (event == E_TIMER_8MS && LoadShared(s.CycleState) == 0) return;
  plat::CriticalSectionGuard hold(ChOperationLock);
  const uint32_t state = s.CycleState;
  switch (event) {
    case E_SS1_CYCLE_START:
      if (state == 0) {
        s.CycleTicks = 0;
        StoreShared<uint32_t>(s.CycleState, 1);
      }
      break;
    case E_SS1_RCVR2:
      if (state == 1) {
        Ss1StopSendR2(ch);  // the forward signal goes off
        s.CycleBwd = s.LastRxR2;
        s.CycleTicks = 0;
        StoreShared<uint32_t>(s.CycleState, 2);
      }
      break;
    case E_SS1_RCVR2STOP:
      if (state == 2) {
        StoreShared<uint32_t>(s.CycleState, 0);
        Ss1OnEvent(ch, E_SS1_MFC4DONE);
      }
      break;
    case E_SS1_CYCLE_CANCEL:
      if (state == 1 || state == 2) {
        Ss1StopSendR2(ch);
        StoreShared<uint32_t>(s.CycleState, 0);
      }
      break;
    case E_TIMER_8MS:
      if (state == 1) {
        const uint32_t limit = s.CycleWaitKB != 0 ? Ss1Config.MaxWaitKBTime : Ss1Config.MaxWaitMfcTime;
        if (++s.CycleTicks > limit) {
          Ss1StopSendR2(ch);
          StoreShared<uint32_t>(s.CycleState, 0);
          Ss1OnEvent(ch, E_SS1_NOBWD);
        }
      } else if (state == 2) {
        if (++s.CycleTicks > Ss1Config.MaxWaitMfcTime) {
          StoreShared<uint32_t>(s.CycleState, 0);
          Ss1OnEvent(ch, E_SS1_NOBWDSTOP);
        }
      }
      break;
    default:
      break;
  }
}

void Ss1OnBoardMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length) {
  // A message without its value byte, or for a channel without SS1, carries
  // nothing to act on.
  if (ch == nullptr || ch->ChType != SS1_CH || LoadShared(ch->Ss1.Ss1Cap) == 0) return;
  const bool needsValue = type == kMsgR2 || type == kMsgCas;
  if (needsValue && (data == nullptr || length < 1)) return;
  plat::CriticalSectionGuard hold(ChOperationLock);
  switch (type) {
    case kMsgR2Sent:
      Ss1OnEvent(ch, E_SS1_R2SENT);
      break;
    case kMsgR2:
      OnR2(ch, type, data[0]);
      break;
    case kMsgR2Stop:
      OnR2(ch, type, 0);
      break;
    case kMsgCas:
      OnCas(ch, data[0]);
      break;
    default:
      break;
  }
}

uint32_t CheckSs1Capable(ChannelRecord* ch, uint32_t report) {
  const uint32_t capable = LoadShared(ch->Ss1.Ss1Cap);
  if (capable == 0 && report != 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Unsupported operation! \"Ch=%d\"", ch->AppCh);
    if (ApiLogOn()) LogChReturnError(ch->AppCh);
  }
  return capable;
}

uint32_t CheckSs1ManualOp(ChannelRecord* ch) {
  uint32_t direction = 0;
  if (Ss1GetAutoCallDirection(ch, &direction) == 0 || LoadShared(ch->Ss1SendCasFlag) == 1) return 1;
  SetLastError(ERR_STATE, "Basic SS1 Function unopen! \"Ch=%d\"", ch->AppCh);
  if (ApiLogOn()) LogChReturnError(ch->AppCh);
  return 0;
}

}  // namespace vxq
