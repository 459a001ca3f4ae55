#include "callctl/em_channel.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/format.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "vxq_j8/event_api.h"

namespace vxq {

namespace {

constexpr uint32_t kEmCasMsgType = 51;
constexpr uint32_t kStopTxDtmfEvent = 37;

// Formed in a buffer of this call: an export that runs the machine keeps
// the head of its own line in the thread's buffer.
void WriteDebugLine(const ChannelRecord* ch, uint32_t event, uint32_t state) {
  char line[96];
  plat::FormatText(line, sizeof line, "EM DbgInfo: Evt=%d  ch=%d  step=%d", int(event), int(ch->AppCh), int(state));
  WriteChApiLog(ch->AppCh, line);
}

// Digits still queued when the call is given up would otherwise go out on
// the released line, or in front of the next call's number.
void DropUnsentDigits(ChannelRecord* ch, uint32_t state) {
  if (state == S_CALL_EM_TXPHONUM && IsTxDtmfDone(ch) == 0) TxDtmfProc(ch, kStopTxDtmfEvent);
}

void OnPickup(ChannelRecord* ch, uint32_t state) {
  switch (state) {
    case S_CALL_STANDBY:
      ClearRxDtmfBuf(ch);
      SetEmChState(ch, S_CALL_PICKUPED);
      SendEmCas(ch, kEmCasSeized);
      ch->EmSeizeTicks = 0;
      break;
    case S_CALL_RINGING:  // answering an incoming seizure
      SetEmChState(ch, S_CALL_TALKING);
      SendEmCas(ch, kEmCasSeized);
      break;
    default:
      break;
  }
}

void OnHangup(ChannelRecord* ch, uint32_t state) {
  switch (state) {
    case S_CALL_STANDBY:
    case S_CALL_PICKUPED:
    case S_CALL_RINGING:
    case S_CALL_PENDING:
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_CALL_EM_TXPHONUM:
      DropUnsentDigits(ch, state);
      ClearRxDtmfBuf(ch);
      SetEmChState(ch, S_CALL_STANDBY);
      SendEmCas(ch, kEmCasIdle);  // also in standby: the far end hears idle again
      break;
    case S_CALL_TALKING:  // the far end must answer the release with idle
      ClearRxDtmfBuf(ch);
      SetEmChState(ch, S_CALL_EM_WaitIdleCAS);
      SendEmCas(ch, kEmCasIdle);
      break;
    default:
      break;
  }
}

void OnAutoDial(ChannelRecord* ch, uint32_t state) {
  if (state != S_CALL_PICKUPED) return;
  SetAutoDialState(ch, DIAL_DIALING);
  ch->EmDialStarted = 0;
  SetEmChState(ch, S_CALL_EM_TXPHONUM);
}

// The digits go out once the seizure has settled; the far end's answer is
// awaited once they are all sent.
void DialStep(ChannelRecord* ch) {
  if (ch->EmSeizeTicks < kEmSeizeSettleTicks) return;
  if (ch->EmDialStarted == 0) {
    AppendTxDtmf(ch, ch->CallData->DialString);
    ch->EmDialStarted = 1;
  }
  if (IsTxDtmfDone(ch) != 0) SetEmChState(ch, S_CALL_WAIT_REMOTE_PICKUP);
}

void OnTick(ChannelRecord* ch, uint32_t state) {
  CountStateTick(*ch->CallData);
  if (ch->EmSeizeTicks < kEmSeizeSettleTicks) ++ch->EmSeizeTicks;
  if (state == S_CALL_EM_TXPHONUM) DialStep(ch);
}

void OnFarEndIdle(ChannelRecord* ch, uint32_t state) {
  switch (state) {
    case S_CALL_PICKUPED:
    case S_CALL_RINGING:
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_CALL_EM_TXPHONUM:
    case S_CALL_EM_WaitIdleCAS:
      DropUnsentDigits(ch, state);
      SetEmChState(ch, S_CALL_STANDBY);
      break;
    case S_CALL_TALKING:
      StoreShared<uint32_t>(ch->CallData->PendingReason, EM_REMOTE_HANGUP);
      SetEmChState(ch, S_CALL_PENDING);
      break;
    default:
      break;
  }
}

void OnFarEndSeized(ChannelRecord* ch, uint32_t state) {
  switch (state) {
    case S_CALL_STANDBY:  // an incoming call
      ClearRxDtmfBuf(ch);
      SetEmChState(ch, S_CALL_RINGING);
      break;
    case S_CALL_PICKUPED:  // our call is answered
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_CALL_EM_TXPHONUM:
      SetEmChState(ch, S_CALL_TALKING);
      break;
    default:
      break;
  }
}

void OnFarEndFault(ChannelRecord* ch, uint32_t state) {
  DropUnsentDigits(ch, state);
  StoreShared<uint32_t>(ch->CallData->PendingReason, EM_CH_ERROR);
  SetEmChState(ch, S_CALL_EM_WaitIdleCAS);
}

void RunEvent(ChannelRecord* ch, uint32_t event) {
  const uint32_t state = ReadChState(*ch->CallData);
  if (ApiLogOn()) WriteDebugLine(ch, event, state);
  switch (event) {
    case E_APP_PICKUP:
      OnPickup(ch, state);
      break;
    case E_APP_HANGUP:
      OnHangup(ch, state);
      break;
    case E_APP_AUTODIAL:
      OnAutoDial(ch, state);
      break;
    case E_TIMER_8MS:
      OnTick(ch, state);
      break;
    case E_EM_CAS00:
      OnFarEndIdle(ch, state);
      break;
    case E_EM_CAS10:
      OnFarEndSeized(ch, state);
      break;
    case E_EM_CAS11:
      OnFarEndFault(ch, state);
      break;
    default:
      break;  // E_EM_CAS01 and the events of other modules
  }
}

}  // namespace

// The application's requests, the tick and message 51 run on different
// threads and share the seizure counter and the state: one lock for all.
uint32_t EmChCallProc(ChannelRecord* ch, uint32_t event) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  RunEvent(ch, event);
  return 1;
}

void SetEmChState(ChannelRecord* ch, uint32_t state) { SetChCallState(ch, state); }

int32_t SendEmCas(ChannelRecord* ch, uint8_t byte) {
  return SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), BCMD_EM_SIGNAL, &byte, 1);
}

int32_t EmPickup(ChannelRecord* ch) { return int32_t(EmChCallProc(ch, E_APP_PICKUP)); }

int32_t EmHangup(ChannelRecord* ch) { return int32_t(EmChCallProc(ch, E_APP_HANGUP)); }

int32_t EmAutoDial(ChannelRecord* ch, const char* number) {
  // The state is tested under the lock: a far end that answers meanwhile
  // must not leave a dial reported as started that never runs.
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (ReadChState(*ch->CallData) != S_CALL_PICKUPED) {
    SetLastError(ERR_STATE, "operation disabled when not pickuped! ch=%d", ch->AppCh);
    if (ApiLogOn()) LogReturnError();
    return -1;
  }
  // Cleared here rather than by the export: a refused request must leave
  // the number of the dial under way, which the tick may be reading.
  CallDataBlock& b = *ch->CallData;
  std::memset(b.DialString, 0, sizeof b.DialString);
  plat::CopyText(b.DialString, sizeof b.DialString, number);
  EmChCallProc(ch, E_APP_AUTODIAL);
  return 0;
}

void OnEmCasMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length) {
  if (type != kEmCasMsgType || data == nullptr || length == 0) return;
  // Only an E&M channel has this machine; the byte must not move the state
  // of a channel that another call module runs.
  if (ch->ChType != EM_CH) return;
  ch->EmRxCas = data[0];
  EmChCallProc(ch, E_EM_CAS00 + ((ch->EmRxCas >> 2) & 3));
  if (EventOutputOn()) PostEvent(E_RCV_CAS, ch->AppCh, ch->EmRxCas);
}

void InitEmCh(ChannelRecord* ch) {
  EnableRxDtmf(ch, 1);
  ClearRxDtmfBuf(ch);
  ch->EmRxCas = 15;
  // Written directly, without an event: the channel is usable once the far
  // end first signals idle.
  StoreShared<uint16_t>(ch->CallData->ChState, S_CALL_EM_WaitIdleCAS);
}

}  // namespace vxq
