#include "board/board_messages.h"

#include <algorithm>
#include <cstring>

#include "board/board_tick.h"
#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "callctl/em_channel.h"
#include "callctl/hook_switch.h"
#include "callctl/line_features.h"
#include "callctl/recording_line.h"
#include "callctl/station.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/pcm/pcm_link_status.h"
#include "e1/ss1/ss1_signalling.h"
#include "fax/fax_engine.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/monitor_tick_seams.h"
#include "monitor/spy_frame_path.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/fsk_rx.h"
#include "signal/ring_detect.h"
#include "signal/tone_classic.h"
#include "signal/tone_items.h"
#include "signal/tx_tone.h"
#include "ss7/client/ss7_handler.h"
#include "tap/station_msg_route.h"
#include "voice/play_engine.h"

namespace vxq {

BoardMsgHandler BoardMsgHandlerTable[kBoardMsgTypes];

namespace {

// Call events the message handlers hand to the engines.
constexpr uint32_t kEvDtmfSent = 38;
constexpr uint32_t kEvFlashSent = 41;
constexpr uint32_t kEvDtmfSendEnded = 49;
constexpr uint32_t kEvFskEnded = 48;
constexpr uint32_t kEvRingCycle = 53;
constexpr uint32_t kToneReport40 = 40;
constexpr uint32_t kToneReport46 = 46;
constexpr uint16_t kFaxStateEvent = 4;
constexpr uint32_t kStateDisconnected = 135;  // S_CALL_DISCONECT

// What the channel field of a type names.
enum class Target : uint8_t { kBoard, kChannel, kPcmLink };

struct MsgShape {
  Target target;
  uint8_t minLength;  // data bytes the handler reads
};

// Shape of each type; types without a handler are never looked at.
MsgShape ShapeOf(uint8_t type) {
  switch (type) {
    case 0:
      return {Target::kBoard, 4};
    case 4:
    case 5:
    case 6:
    case 10:
    case 43:
    case 51:
    case 63:
    case 64:
      return {Target::kChannel, 1};
    case 8:
    case 30:
    case 32:
    case 61:
    case 65:
      return {Target::kChannel, 2};
    case 62:
      return {Target::kChannel, 3};
    case 15:
      return {Target::kPcmLink, 2};
    case 42:
      return {Target::kPcmLink, 0};
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 60:
      return {Target::kBoard, 0};
    default:
      return {Target::kChannel, 0};
  }
}

uint16_t DataWord(const BoardMsg& msg) { return uint16_t(msg.data[0] | (msg.data[1] << 8)); }

// The channel of a message that DispatchBoardMsg has checked.
ChannelRecord* Ch(BoardRecord& board, const BoardMsg& msg) { return &board.ChArray[msg.channel]; }

// 1: FSK bytes into the receive buffer, as many as it has room for.
void OnFskBytesMsg(BoardRecord& board, BoardMsg& msg) {
  ChannelRecord* ch = Ch(board, msg);
  AppendRcvFsk(ch, msg.data, std::min<uint32_t>(msg.length, sizeof msg.data));
}

// 2: the board ended the FSK reception.
void OnFskEndMsg(BoardRecord& board, BoardMsg& msg) {
  ChannelRecord* ch = Ch(board, msg);
  ch->RcvFsk.BoardEnd = 1;
  if (ch->RcvFsk.State != 0) RcvFskService(ch, kEvFskEnded, nullptr);
}

void OnDtmfSentMsg(BoardRecord& board, BoardMsg& msg) { TxDtmfProc(Ch(board, msg), kEvDtmfSent); }
void OnFlashSentMsg(BoardRecord& board, BoardMsg& msg) { TxDtmfProc(Ch(board, msg), kEvFlashSent); }
void OnDtmfSendEndMsg(BoardRecord& board, BoardMsg& msg) { TxDtmfProc(Ch(board, msg), kEvDtmfSendEnded); }
void OnRxDtmfMsg(BoardRecord& board, BoardMsg& msg) { OnRxDtmf(Ch(board, msg), char(msg.data[0])); }
void OnRxMfMsg(BoardRecord& board, BoardMsg& msg) { OnRxMf(Ch(board, msg), msg.data[0]); }

// 5 and 6: the digit for the application's receive-DTMF handler.
void CallRxDtmfHandler(BoardRecord& board, BoardMsg& msg, int32_t flag) {
  const ChannelRecord* ch = Ch(board, msg);
  RxDtmfHandlerFun handler;
  uintptr_t user;
  {
    // Set as a pair by TqmSetRxDtmfHandler under the same lock; called without it.
    plat::CriticalSectionGuard hold(ChOperationLock);
    handler = ch->RxDtmf.Handler;
    user = ch->RxDtmf.HandlerUser;
  }
  if (handler != nullptr) handler(ch->AppCh, msg.data[0], flag, user);
}
void OnRxDtmfHandlerMsg1(BoardRecord& board, BoardMsg& msg) { CallRxDtmfHandler(board, msg, 1); }
void OnRxDtmfHandlerMsg0(BoardRecord& board, BoardMsg& msg) { CallRxDtmfHandler(board, msg, 0); }

// 8: the board finished recording; the end count is read when a file recording stops.
void OnRecordFinishedMsg(BoardRecord& board, BoardMsg& msg) {
  RecordBlock& rec = Ch(board, msg)->Record;
  StoreShared(rec.BoardTailTime, uint32_t(DataWord(msg)));
  StoreShared(rec.BoardRecording, uint8_t(0));
}

// 45: the board stopped recording.
void OnRecordStoppedMsg(BoardRecord& board, BoardMsg& msg) {
  StoreShared(Ch(board, msg)->Record.BoardRecording, uint8_t(0));
}

// 9 and 37: tone reports go to the analyser the board's switch picks.
void ToneReport(BoardRecord& board, BoardMsg& msg, uint32_t report) {
  ChannelRecord* ch = Ch(board, msg);
  if (board.ToneDetectorBin != 0) {
    OnToneDetectorItem(ch, report, msg.data, msg.length);
  } else {
    OnToneAnalyzeMsg(ch, report, msg.data, msg.length);
  }
}
void OnToneReport40Msg(BoardRecord& board, BoardMsg& msg) {
  ToneReport(board, msg, kToneReport40);
  if (board.CCIREnableDetector == 1) OnCcirToneMsg(Ch(board, msg), kToneReport40, msg.data, msg.length);
}
void OnToneReport46Msg(BoardRecord& board, BoardMsg& msg) { ToneReport(board, msg, kToneReport46); }

// 10: the board's voice (barge-in) state.
void OnBargeInMsg(BoardRecord& board, BoardMsg& msg) {
  ChannelRecord* ch = Ch(board, msg);
  VoiceDetectBlock& vd = ch->VoiceDetect;
  if (msg.length < 1) return;  // no state in it
  const uint8_t voice = msg.data[0];
  if (voice == LoadShared(vd.BargeInFlag)) return;
  StoreShared(vd.BargeInFlag, uint32_t{voice});
  if (voice == 1) {
    vd.NoSoundFlag = 0;
    vd.NoSoundTicks = 0;
  }
  PostChEvent(*ch, E_SYS_BargeIn, voice);
}

// 15 and 42: the channel field is the link's number on the board.
uint32_t GlobalPcm(const BoardRecord& board, const BoardMsg& msg) { return board.PcmIndex[msg.channel]; }
void OnPcmStatusMsg(BoardRecord& board, BoardMsg& msg) { OnPcmLinkStatusMsg(GlobalPcm(board, msg), DataWord(msg)); }
void OnSpyFrameBoardMsg(BoardRecord& board, BoardMsg& msg) { OnSpyFrameMsg(GlobalPcm(board, msg), msg); }

void OnSs1Msg(BoardRecord& board, BoardMsg& msg) { Ss1OnBoardMsg(Ch(board, msg), msg.type, msg.data, msg.length); }

// 32: the fax channel's state word.
void OnFaxStateMsg(BoardRecord& board, BoardMsg& msg) {
  ChannelRecord* ch = Ch(board, msg);
  ch->Fax.BoardFaxState = DataWord(msg);
  if (FaxStateEvn != 0) PostChEvent(*ch, kFaxStateEvent, ch->Fax.BoardFaxState.load());
}

void OnToneSentMsg(BoardRecord& board, BoardMsg& msg) { OnToneEnded(Ch(board, msg)); }

// 41: the station's caller-ID delay starts.
void OnStationFskDelayMsg(BoardRecord& board, BoardMsg& msg) {
  StationBlock& st = Ch(board, msg)->Station;
  // Whole: a ring start or stop on another thread writes both words.
  StoreShared<int32_t>(st.FskDelayCountdown, int32_t(LoadShared(st.FskDelay)));
}

void OnSpyCasMsg(BoardRecord& board, BoardMsg& msg) { Ss1SpyOnEvent(9, Ch(board, msg), msg.data, 1); }
void OnSpyR2Msg(BoardRecord& board, BoardMsg& msg) { Ss1SpyOnEvent(10, Ch(board, msg), msg.data, msg.length); }
void OnRingCycleMsg(BoardRecord& board, BoardMsg& msg) { OnStationHookEvent(Ch(board, msg), kEvRingCycle); }
void OnEmMsg(BoardRecord& board, BoardMsg& msg) { OnEmCasMsg(Ch(board, msg), msg.type, msg.data, msg.length); }
void OnChStatusMsg(BoardRecord& board, BoardMsg& msg) { OnCbChStatusMsg(Ch(board, msg), msg.type, DataWord(msg)); }

// 62: signal-to-noise ratios of a tapped station. A divisor of 0 gives no
// usable ratio: the last ratios stay. Whole: the exports read them.
void OnTapQualityMsg(BoardRecord& board, BoardMsg& msg) {
  WqnTapFields& tap = Ch(board, msg)->WqnTap;
  const uint8_t divisor = msg.data[2];
  if (divisor == 0) return;
  StoreShared(tap.UplinkSnr, uint8_t(msg.data[0] / divisor));
  StoreShared(tap.DownlinkSnr, uint8_t(msg.data[1] / divisor));
}

void OnTapVoltageMsg(BoardRecord& board, BoardMsg& msg) { StoreShared(Ch(board, msg)->WqnTap.VoltageState, msg.data[0]); }

// 65: the PCM-32 line state.
void OnPcm32LineStateMsg(BoardRecord& board, BoardMsg& msg) {
  ChannelRecord* ch = Ch(board, msg);
  ch->Pcm32LineState = DataWord(msg);
  PostChEvent(*ch, E_CHG_Pcm32LineState, ch->Pcm32LineState);
}

// The message fits the board and its handler: a channel below the board's
// count (on a board with records), a link below 16 and data at least as
// long as the handler reads, within the record.
bool FitsHandler(const BoardRecord& board, const BoardMsg& msg) {
  if (msg.length > HW_BOARD_MSG_DATA_MAX) return false;
  const MsgShape shape = ShapeOf(msg.type);
  if (msg.length < shape.minLength) return false;
  switch (shape.target) {
    case Target::kChannel:
      return board.ChArray != nullptr && msg.channel < board.ChCount;
    case Target::kPcmLink:
      return msg.channel < kBoardPcmLinks;
    case Target::kBoard:
      return true;
  }
  return false;
}

}  // namespace

void PostChEvent(const ChannelRecord& ch, uint16_t code, uint32_t param) {
  if (EventOutputOn()) PostEvent(code, ch.AppCh, param);
}

// 30: line voltage and polarity; the application sees half the raw voltage.
void OnLineVoltageMsg(BoardRecord& board, BoardMsg& msg) {
  ChannelRecord* ch = Ch(board, msg);
  // Whole: the recording-line exports read and clear it on their own threads.
  StoreShared<uint16_t>(ch->LineVoltage.Voltage, msg.data[0]);
  StoreShared<uint8_t>(ch->PolarRvrs.Polarity, msg.data[1]);
  PostChEvent(*ch, E_CHG_LineVoltage, msg.data[0] / 2u);
}

// 60: the board is gone; every channel learns it in channel order.
void OnBoardDisconnectMsg(BoardRecord& board, BoardMsg&) {
  if (board.ChArray == nullptr) return;
  for (uint32_t c = 0; c < board.ChCount; ++c) SetChCallState(&board.ChArray[c], kStateDisconnected);
}

void OnCbChStatusMsg(ChannelRecord* ch, uint32_t, uint16_t word) {
  StoreShared(ch->CbChStatus, word);
  PostChEvent(*ch, E_CHG_CbChStatus, word);
}

void InitBoardMsgTable() {
  BoardMsgHandler* t = BoardMsgHandlerTable;
  std::fill(t, t + kBoardMsgTypes, nullptr);  // 7, 11, 29, 33..35, 52..59 stay empty
  t[0] = OnBoardTickMsg;
  t[1] = OnFskBytesMsg;
  t[2] = OnFskEndMsg;
  t[3] = OnDtmfSentMsg;
  t[4] = OnRxDtmfMsg;
  t[5] = OnRxDtmfHandlerMsg1;
  t[6] = OnRxDtmfHandlerMsg0;
  t[8] = OnRecordFinishedMsg;
  t[9] = OnToneReport40Msg;
  t[10] = OnBargeInMsg;
  for (int type : {12, 13, 14, 36, 38}) t[type] = OnPlayEnd;
  t[15] = OnPcmStatusMsg;
  for (int type = 16; type <= 19; ++type) t[type] = OnSs1Msg;
  for (int type = 20; type <= 24; ++type) t[type] = OnBoardSs7LinkMsg;
  for (int type = 25; type <= 27; ++type) t[type] = OnLapdMsg;
  t[28] = OnFlashSentMsg;
  t[30] = OnLineVoltageMsg;
  t[31] = OnCallerIdMsg;
  t[32] = OnFaxStateMsg;
  t[37] = OnToneReport46Msg;
  t[39] = OnToneSentMsg;
  t[40] = OnDtmfSendEndMsg;
  t[41] = OnStationFskDelayMsg;
  t[42] = OnSpyFrameBoardMsg;
  t[43] = OnSpyCasMsg;
  t[44] = OnSpyR2Msg;
  t[45] = OnRecordStoppedMsg;
  for (int type = 46; type <= 49; ++type) t[type] = OnWqnStationMsg;
  t[50] = OnRingCycleMsg;
  t[51] = OnEmMsg;
  t[60] = OnBoardDisconnectMsg;
  t[61] = OnChStatusMsg;
  t[62] = OnTapQualityMsg;
  t[63] = OnTapVoltageMsg;
  t[64] = OnRxMfMsg;
  t[65] = OnPcm32LineStateMsg;
}

int32_t DispatchBoardMsg(uint32_t board, BoardMsg* msg) {
  if (msg == nullptr || board >= uint32_t(kMaxBoards)) return 0;
  if (msg->type < kBoardMsgTypes) {
    const BoardMsgHandler handler = BoardMsgHandlerTable[msg->type];
    BoardRecord& record = BoardTable[board];
    if (handler != nullptr && FitsHandler(record, *msg)) handler(record, *msg);
  }
  return msg->type == 0 ? 1 : 0;
}

}  // namespace vxq
