// The PCM exports: the link count, a link's configuration, clock mode,
// power-down and status word, the timeslot/channel conversions and a
// channel's CB status word.
#include <cstdint>

#include "board/board_commands.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/api/api_call.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/tables/shared_word.h"
#include "vxq_j8/pcm_api.h"

namespace vxq {

namespace {

constexpr uint32_t kClockModeBits = 0x3;
constexpr uint32_t kLineClock = 2;  // what the other links of the board take

unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// The link's board, or null for a PCM without one: no command can reach it.
const BoardRecord* BoardOf(const PcmLinkRecord& r) {
  return r.Board >= 0 && r.Board < kMaxBoards ? &BoardTable[r.Board] : nullptr;
}

void SetClockBits(PcmLinkRecord& r, uint32_t mode) {
  StoreShared(r.RcvrMode, (LoadShared(r.RcvrMode) & ~kClockModeBits) | (mode & kClockModeBits));
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmGetMaxPcm(void) {
  ApiCall call(PlainLine(), "<API> TqmGetMaxPcm(): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(TotalPcm);
}

extern "C" VXQ_API int32_t TqmGetPcmInfo(int32_t pcm, uint32_t* ssxMode, uint32_t* board, uint32_t* boardPcm,
                                         uint32_t* ts16UseMode, uint32_t* rcvrMode, uint32_t* autoCall1,
                                         uint32_t* autoCall2) {
  ApiCall call(PlainLine(), "<API> TqmGetPcmInfo(%d, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx): ",
               pcm, Address(ssxMode), Address(board), Address(boardPcm), Address(ts16UseMode), Address(rcvrMode),
               Address(autoCall1), Address(autoCall2));
  if (!call.CheckOpen() || CheckPcmNumber(uint32_t(pcm)) == 0) return -1;
  if (ssxMode == nullptr || board == nullptr || boardPcm == nullptr || ts16UseMode == nullptr ||
      rcvrMode == nullptr || autoCall1 == nullptr || autoCall2 == nullptr) {
    return call.Fail(ERR_PARAM, "Invalid parameter : an output pointer is NULL");
  }
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  *ssxMode = r.PcmSignalingMode;
  *board = uint32_t(r.Board);
  *boardPcm = uint32_t(r.BoardPcm);
  *ts16UseMode = r.Ts16UseMode;
  *rcvrMode = LoadShared(r.RcvrMode);
  *autoCall1 = r.AutoCallConfig1;
  *autoCall2 = r.AutoCallConfig2;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetPcmClockMode(int32_t pcm, int32_t clockMode) {
  ApiCall call(PlainLine(), "<API> TqmSetPcmClockMode(%d, %d): ", pcm, clockMode);
  if (!call.CheckOpen() || CheckPcmNumber(uint32_t(pcm)) == 0) return -1;
  PcmLinkRecord& r = PcmLinkTable[pcm];
  const BoardRecord* b = BoardOf(r);
  if (b == nullptr || b->ClockOpen == 0) return call.Fail(ERR_STATE, "Board of this pcm not open clock!");
  if (clockMode != 0) return call.Fail(ERR_PARAM, "Parameter out of range! nClockMode=%d", clockMode);
  const auto mode = static_cast<uint8_t>(clockMode);
  if (SendBoardCmd(uint32_t(r.Board), uint16_t(r.BoardPcm), BCMD_PCM_CLOCK_MODE, &mode, 1) == 0) {
    return call.Fail(ERR_SIGNALLING, "HwSendMsgToSys Failure!");
  }
  // One link of a board gives the clock; the others take it from their line.
  for (int32_t n = 0; n < TotalPcm; ++n) {
    if (PcmLinkTable[n].Board == r.Board) SetClockBits(PcmLinkTable[n], kLineClock);
  }
  SetClockBits(r, mode);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetPcmPowerDown(int32_t pcm, int32_t value) {
  ApiCall call(PlainLine(), "<API> TqmSetPcmPowerDown(%d, %d): ", pcm, value);
  if (!call.CheckOpen() || CheckPcmNumber(uint32_t(pcm)) == 0) return -1;
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  const auto byte = static_cast<uint8_t>(value & 0xFF);
  if (BoardOf(r) == nullptr ||
      SendBoardCmd(uint32_t(r.Board), uint16_t(r.BoardPcm), BCMD_PCM_POWER_DOWN, &byte, 1) == 0) {
    return call.Fail(ERR_SIGNALLING, "HwSendMsgToSys SetPcmPowerDown Failure!");
  }
  return 0;  // no result line on success
}

extern "C" VXQ_API int32_t TqmGetPcmLinkStatus(int32_t pcm, uint16_t* status) {
  ApiCall call(PlainLine(), "<API> TqmGetPcmLinkStatus(%d, 0x%08lx): ", pcm, Address(status));
  if (!call.CheckOpen() || CheckPcmNumber(uint32_t(pcm)) == 0) return -1;
  if (status == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter : pwPcmLinkStatus");
  PcmLinkRecord& r = PcmLinkTable[pcm];
  *status = LoadShared(r.PcmLinkStatus);
  if (call.Logging()) {
    StoreShared<uint32_t>(r.LoggedLinkStatus, *status);
    call.Finish("return=OK:  PcmLinkStatus=0x%04x", *status);
  }
  return 0;
}

extern "C" VXQ_API int32_t TqmPcmTsToCh(int32_t pcm, int32_t ts) {
  ApiCall call(PlainLine(), "<API> TqmPcmTsToCh(%d, %d): ", pcm, ts);
  if (!call.CheckOpen() || CheckPcmNumber(uint32_t(pcm)) == 0) return -1;
  // Neither refusal touches the code: only the text says why.
  if (ts < 0 || ts >= kPcmTimeslots) return call.FailText("Ts=%d out of range", ts);
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  const ChannelRecord* rec = r.TsToBoardCh[ts] >= 0 ? BoardChannel(r.Board, r.TsToBoardCh[ts]) : nullptr;
  if (rec == nullptr) return call.FailText("No channel is linked with Ts=%d", ts);
  return call.ReturnInt(rec->AppCh);
}

extern "C" VXQ_API int32_t TqmChToPcmTs(int32_t ch, uint32_t* pcm, uint32_t* ts) {
  ApiCall call(ChLine(ch), "<API> TqmChToPcmTs(%d, 0x%08lx, 0x%08lx): ", ch, Address(pcm), Address(ts));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (pcm == nullptr || ts == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter : an output pointer is NULL");
  const AppChRecord& app = AppChTable[ch];
  *pcm = uint32_t(app.PcmLink);
  *ts = uint32_t(app.Timeslot);
  call.Finish("return=%d:  LocalPcmNo=%d, Ts=%d", app.PcmLink, app.PcmLink, app.Timeslot);
  return app.PcmLink;
}

extern "C" VXQ_API int32_t TqmGetCbChStatus(int32_t ch, uint16_t* status) {
  ApiCall call(ChLine(ch), "<API> TqmGetCbChStatus(%d, 0x%08lx): ", ch, Address(status));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (status == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter : pwCbChStatus");
  ChannelRecord* rec = AppChannel(ch);
  *status = LoadShared(rec->CbChStatus);
  if (call.Logging()) {
    StoreShared(rec->LastLoggedCbStatus, *status);
    call.Finish("return=OK:  CbChStatus=0x%04x", *status);
  }
  return 0;
}
