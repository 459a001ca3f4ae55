// The echo canceller's bookkeeping; the cancelling is the board's.
#include "signal/echo_canceller.h"

#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "vxq_j8/callctl_api.h"

namespace vxq {

bool EchoAutoSwitchModel(uint32_t m) {
  return m == 81 || m == 83 || (m >= 87 && m <= 90) || (m >= 117 && m <= 128) || (m >= 142 && m <= 153) ||
         m == 167;
}

void InitEchoCanceller(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  const bool autoSwitch = EchoAutoSwitchModel(BoardModelCode(GetBoardIdentityWord(int32_t(board))));
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) {
    EchoCancellerBlock& e = b.ChArray[c].EchoCanceller;
    const int32_t i = int32_t(c);
    e.EchoFaxTalk = 0;
    e.EchoCap = uint32_t(HwQuery(board, i, HWCAP_ECHO_CANCEL));
    if (e.EchoCap == 0) continue;
    e.EchoHwState = uint32_t(HwGetAdaptiveFilter(board, i));
    e.EchoState = e.EchoHwState;
    e.EchoAutoSwitch = autoSwitch ? 1 : 0;
    // These models keep it off until a call talks.
    if (autoSwitch) e.EchoState = 0;
    e.EchoStudyState = uint32_t(HwGetAdaptiveFilterStudy(board, i));
    e.EchoRatio = 0;
  }
}

uint32_t CheckEchoCancellerOp(ChannelRecord* ch, uint32_t report) {
  const uint32_t cap = ch->EchoCanceller.EchoCap;
  if (cap == 0 && report == 1) {
    SetLastError(ERR_NOT_SUPPORTED, "operation not supported! Ch=%d!", ch->AppCh);
    if (ApiLogOn()) LogChReturnError(ch->AppCh);
  }
  return cap;
}

void SetEchoCanceller(ChannelRecord* ch, uint32_t on) {
  EchoCancellerBlock& e = ch->EchoCanceller;
  if (e.EchoCap == 0 || on == e.EchoState) return;
  HwSwitchAdaptiveFilter(ch->Board, int32_t(ch->BoardCh), int32_t(on));
  e.EchoState = on;
}

void SetEchoCancellerStudy(ChannelRecord* ch, uint32_t on) {
  EchoCancellerBlock& e = ch->EchoCanceller;
  if (e.EchoCap == 0 || on == e.EchoStudyState) return;
  HwSwitchAdaptiveFilterStudy(ch->Board, int32_t(ch->BoardCh), int32_t(on));
  e.EchoStudyState = on;
}

uint32_t GetEchoCancellerState(const ChannelRecord* ch) { return ch->EchoCanceller.EchoState; }
uint32_t GetEchoCancellerStudyState(const ChannelRecord* ch) { return ch->EchoCanceller.EchoStudyState; }
uint32_t GetEchoCancellerRatio(const ChannelRecord* ch) { return ch->EchoCanceller.EchoRatio; }

int32_t SaveEchoCancellerPara(ChannelRecord* ch) {
  HwSaveEchoKillerPara(ch->Board, int32_t(ch->BoardCh));
  return 0;
}

void SwitchEchoCancellerByState(ChannelRecord* ch, uint32_t oldState, uint32_t newState) {
  const EchoCancellerBlock& e = ch->EchoCanceller;
  if (oldState == newState || e.EchoAutoSwitch != 1 || e.EchoHwState == 0) return;
  if (newState == S_CALL_TALKING && e.EchoFaxTalk == 0) SetEchoCanceller(ch, 1);
  if (newState == S_CALL_STANDBY) SetEchoCanceller(ch, 0);
}

void SetTrunkChCallState(ChannelRecord* ch, uint32_t state) {
  const uint32_t old = ReadChState(*ch->CallData);
  SetChCallState(ch, state);
  SwitchEchoCancellerByState(ch, old, state);
}

// FSK echo cancelling, kept by the hardware layer: it takes only whether
// the value is above 0.
void SetFskEchoCancDelay(ChannelRecord* ch, int32_t value) {
  HwSetFskEchoCancDelay(ch->Board, int32_t(ch->BoardCh), value);
}

int32_t GetFskEchoCancDelay(const ChannelRecord* ch) { return HwGetFskEchoCancDelay(ch->Board, int32_t(ch->BoardCh)); }

uint32_t CheckFskEchoCancelCap(const ChannelRecord* ch) {
  if (ch->FskEchoCancelCap != 0) return ch->FskEchoCancelCap;
  SetLastError(ERR_NOT_SUPPORTED, "Fsk echo cancell operation not supported!");
  if (ApiLogOn()) LogLineChReturnError();
  return 0;
}

}  // namespace vxq
