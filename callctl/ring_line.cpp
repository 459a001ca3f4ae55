// The ring line (RINGLINE_CH): a line that both sends ring and hears ring
// from the far side. Its machine keeps it idle (S_CALL_STANDBY), sending
// (S_CALL_SENDRING) or hearing ring (S_CALL_RINGING), and stops its own ring
// as soon as ring arrives, so that it never sends and receives at once.
#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "callctl/station.h"
#include "frame/config/system_config.h"
#include "frame/seams/seam_call_log.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

constexpr uint16_t kDefaultRingFilterTicks = 6;

uint16_t RingFilterTicks() { return RingDetectFilterPara[0] != 0 ? RingDetectFilterPara[0] : kDefaultRingFilterTicks; }

// A burst long enough for the ring filter is on the line now.
bool RingSignalPresent(const RingBlock& s) { return s.RingOn != 0 && s.RingOnTicks >= RingFilterTicks(); }

void OnTick(ChannelRecord* ch, uint16_t state) {
  const RingBlock& s = ch->Ring;
  switch (state) {
    case S_CALL_STANDBY:
      if (RingSignalPresent(s)) StopStationRing(ch);
      if (s.RingCount != 0) SetChCallState(ch, S_CALL_RINGING);
      break;
    case S_CALL_RINGING:
      if (s.RingCount == 0) SetChCallState(ch, S_CALL_STANDBY);
      break;
    case S_CALL_SENDRING:
      if (RingSignalPresent(s)) {
        StopStationRing(ch);
        SetChCallState(ch, s.RingCount == 0 ? uint32_t(S_CALL_STANDBY) : uint32_t(S_CALL_RINGING));
      } else if (s.RingCount != 0) {
        StopStationRing(ch);
        SetChCallState(ch, S_CALL_RINGING);
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool IsRingArriving(const ChannelRecord* ch) {
  const RingBlock& s = ch->Ring;
  return s.RingOn != 0 || s.RingCount > 0;
}

void InitStationCh(ChannelRecord* ch) {
  SendChFlagCmd77(ch->Board, uint16_t(ch->BoardCh), 1);
  SetChCallState(ch, S_CALL_STANDBY);
  ClearToneAnalyzeResult(ch);
  StartToneAnalyze(ch, 1);
}

void StationChCallProc(ChannelRecord* ch, uint32_t event) {
  // Noted like the stand-ins, so tests still see the tick's order of steps.
  NoteSeamCall("StationChCallProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
  // The ring detector's words and the state change under the lock the
  // exports hold, so a ring start and the tick never cross.
  plat::CriticalSectionGuard hold(ChOperationLock);
  const uint16_t state = ReadChState(*ch->CallData);
  switch (event) {
    case E_TIMER_8MS:
      OnTick(ch, state);
      break;
    case kRingStartedEvent:
      if (state == S_CALL_STANDBY) {
        SetChCallState(ch, S_CALL_SENDRING);
      } else if (state == S_CALL_RINGING) {
        StopStationRing(ch);
      }
      break;
    case kRingStoppedEvent:
      if (state == S_CALL_SENDRING) {
        SetChCallState(ch, S_CALL_STANDBY);
      } else if (state == S_CALL_RINGING) {
        StopStationRing(ch);
      }
      break;
    default:
      break;
  }
}

}  // namespace vxq
