// The LAPD pump: board messages 25-27 into the link's queues, and on every
// tick, twice around the module's loop, the module's LAPD command, one
// status record, the received frames while the module has room, their
// acknowledgement and the frames to send within the board's credit. All of
// it runs on the board poll thread; the status words and the command are
// also read by TqmISDNGetStatus, word by word.
#include <cstring>

#include "board/board_commands.h"
#include "e1/isdn/isdn_binding.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/isdn/isdn_raw_ring.h"
#include "frame/tables/app_channel_map.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/queues/ring_buffer.h"
#include "frame/tables/shared_word.h"
#include "frame/config/system_config.h"

namespace vxq {
namespace {

constexpr uint8_t kMsgCredit = 25;
constexpr uint8_t kMsgFrame = 26;
constexpr uint8_t kMsgStatus = 27;
constexpr uint16_t kStatusBytes = 6;
constexpr uint16_t kOfferedNotAlerted = 89;
constexpr uint32_t kKeepTimeWrap = 0xFFFFFFFE;
constexpr uint32_t kKeepTimeRestart = 800;
constexpr uint8_t kMaxUnacked = 255;  // the acknowledgement is one byte

bool OnSpyBoard(const PcmLinkRecord& r) {
  return r.Board >= 0 && r.Board < kMaxBoards && BoardTable[r.Board].SpyFlag != 0;
}

// A PCM the tick pumps.
bool Pumped(const PcmLinkRecord& r) {
  return r.InUse != 0 && !OnSpyBoard(r) && IsIsdnMode(r.PcmSignalingMode) && r.IsdnLink != -1;
}

int32_t SendToLink(const PcmLinkRecord& r, uint8_t code, const void* data, uint16_t length) {
  if (r.Board < 0) return 0;
  return SendBoardCmd(uint32_t(r.Board), uint16_t(r.BoardPcm), code, data, length);
}

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void PumpCommand(PcmLinkRecord& r, uint32_t side) {
  uint8_t cmd[4] = {};
  if (DSS1UpdateLapdCommand(side, r.IsdnLink, cmd) <= 0) return;
  for (int i = 0; i < 4; ++i) StoreShared(r.LapdCommand[i], cmd[i]);
  SendToLink(r, BCMD_ISDN_LAPD_CMD, cmd, sizeof cmd);
}

void PumpStatus(int32_t pcm, PcmLinkRecord& r, uint32_t side) {
  const uint8_t* rec = RingBufGetRecord(r.pQ_LapdToDss1Status);
  if (rec == nullptr) return;
  const uint8_t* data = rec + kRecordHeadSize;
  uint16_t w[3];
  for (int i = 0; i < 3; ++i) {
    w[i] = Word(data + 2 * i);
    StoreShared(r.LapdStatus[i], w[i]);
  }
  DSS1UpdateLapdStatus(side, r.IsdnLink, w[0], w[1], w[2]);
  SendToLink(r, BCMD_ISDN_LINK_STATUS, nullptr, 0);
  if (EventOutputOn()) PostEvent(E_CHG_ISDNStatus, pcm, 0);
}

void PumpReceived(int32_t pcm, PcmLinkRecord& r, uint32_t side) {
  RingBuffer* q = r.pQ_LapdToDss1RcvIFrm;
  while (r.LapdUnackedIFrames < kMaxUnacked) {
    const uint8_t* rec = RingBufPeekRecord(q);
    if (rec == nullptr) break;
    const uint16_t length = RingBufRecordBodyLength(rec);
    const uint8_t* frame = rec + kRecordHeadSize;
    if (AutoHandleIsdn != 0) {
      // Handed on only while the module has room for a whole frame; a
      // frame it does not take stays for the next pass.
      if (DSS1GetMsgInFree(side, r.IsdnLink) < kMsgInFreeNeeded) break;
      if (DSS1WriteLapdMsg(side, r.IsdnLink, length, frame) == 0) break;
    } else {
      IsdnRawRingPut(pcm, length, frame);
    }
    RingBufSkipRecord(q);
    ++r.LapdUnackedIFrames;
  }
  if (r.LapdUnackedIFrames != 0) {
    const uint8_t count = r.LapdUnackedIFrames;
    // Refused: the count is sent again, larger, on the next pass.
    if (SendToLink(r, BCMD_ISDN_LINK_CTRL, &count, 1) != 0) r.LapdUnackedIFrames = 0;
  }
}

void PumpTransmit(int32_t pcm, PcmLinkRecord& r, uint32_t side) {
  uint8_t frame[kRawRingData];
  while (r.LapdSendCredit > 0) {
    int32_t length = 0;
    if (AutoHandleIsdn != 0) {
      length = DSS1ReadLapdMsg(side, r.IsdnLink, frame);
      if (length <= 0) break;
      if (length > ISDN_FRAME_BUF_SIZE) length = ISDN_FRAME_BUF_SIZE;
    } else {
      uint16_t n = 0;
      if (IsdnRawRingGet(pcm, &n, frame, sizeof frame) != 1) break;
      length = n;
    }
    // A refused frame is gone; its credit stays unspent.
    if (SendToLink(r, BCMD_ISDN_LAPD_FRAME, frame, uint16_t(length)) == 0) break;
    --r.LapdSendCredit;
  }
}

void PumpAll() {
  for (int32_t p = 0; p < TotalPcm; ++p) {
    if (Pumped(PcmLinkTable[p])) IsdnMsgPump(p);
  }
}

// Offered calls are alerted on every tick until the module moves on, and
// kept calls count their time.
void ServiceIsdnChannels() {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || board.SpyFlag != 0) continue;
    if (board.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < board.ChCount; ++c) {
      ChannelRecord* ch = BoardChannel(b, int32_t(c));
      if (ch == nullptr || ch->AppCh < 0 || ch->AppCh >= TotalAppCh || ch->CallData == nullptr) continue;
      if (ch->ChType != ISDN_USER_CH && ch->ChType != ISDN_NET_CH) continue;
      const AppChRecord& app = AppChTable[ch->AppCh];
      const PcmLinkRecord* r = PcmAt(app.PcmLink);
      const uint32_t mode = ch->ChType == ISDN_USER_CH ? PCM_ISDN_USER : PCM_ISDN_NET;
      if (r == nullptr || r->IsdnLink == -1 || r->PcmSignalingMode != mode) continue;
      CallDataBlock& call = *ch->CallData;
      if (call.ChState == kOfferedNotAlerted) DSS1Alerting(IsdnSideOf(*r), r->IsdnLink, app.Timeslot);
      if (call.IsdnWords[0] != 0 && ++call.IsdnWords[1] >= kKeepTimeWrap) call.IsdnWords[1] = kKeepTimeRestart;
    }
  }
}

// The links of a board, each with its side.
template <class Fn>
void ForBoardLinks(uint32_t board, Fn fn) {
  for (int32_t p = 0; p < TotalPcm; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    if (r.Board == int32_t(board) && r.IsdnLink != -1 && IsIsdnMode(r.PcmSignalingMode)) fn(r, IsdnSideOf(r));
  }
}

}  // namespace

void OnLapdMsg(BoardRecord& board, BoardMsg& msg) {
  if (msg.channel >= sizeof board.PcmIndex) return;
  const uint8_t pcm = board.PcmIndex[msg.channel];
  PcmLinkRecord* r = PcmAt(pcm == kNoLocalPcm ? -1 : pcm);
  if (r == nullptr || r->InUse == 0 || !IsIsdnMode(r->PcmSignalingMode)) return;
  // What is shorter than its data, or longer than a message holds, is dropped.
  if (msg.length > HW_BOARD_MSG_DATA_MAX) return;
  const uint32_t whole = kRecordHeadSize + msg.length;
  switch (msg.type) {
    case kMsgCredit:
      if (msg.length < 1) return;
      r->LapdSendCredit = uint8_t(r->LapdSendCredit + msg.data[0]);
      break;
    case kMsgFrame:
      if (msg.length == 0 || r->pQ_LapdToDss1RcvIFrm == nullptr) return;
      // A frame longer than the queue's room is dropped whole.
      RingBufPutRecord(r->pQ_LapdToDss1RcvIFrm, whole, &msg);
      break;
    case kMsgStatus:
      if (msg.length < kStatusBytes || r->pQ_LapdToDss1Status == nullptr) return;
      RingBufPutRecord(r->pQ_LapdToDss1Status, whole, &msg);
      break;
    default:
      break;
  }
}

void IsdnMsgPump(int32_t pcm) {
  PcmLinkRecord* r = PcmAt(pcm);
  if (r == nullptr || r->IsdnLink == -1 || r->pQ_LapdToDss1Status == nullptr || r->pQ_LapdToDss1RcvIFrm == nullptr) {
    return;
  }
  const uint32_t side = IsdnSideOf(*r);
  PumpCommand(*r, side);
  PumpStatus(pcm, *r, side);
  PumpReceived(pcm, *r, side);
  PumpTransmit(pcm, *r, side);
}

uint32_t IsdnOnTimer() {
  PumpAll();
  if (TotalUserLinker > 0) {
    DSS1MainLoop(0);
  } else if (TotalNetLinker > 0) {
    DSS1MainLoop(1);
  }
  PumpAll();
  ServiceIsdnChannels();
  return 1;
}

void StopBoardIsdnLinks(uint32_t board) {
  ForBoardLinks(board, [](PcmLinkRecord& r, uint32_t side) { DSS1StopLinker(side, r.IsdnLink); });
}

void StartBoardIsdnLinks(uint32_t board) {
  ForBoardLinks(board, [](PcmLinkRecord& r, uint32_t side) { DSS1StartLinker(side, r.IsdnLink); });
  SendIsdnCrcModes();
}

void SendIsdnCrcModes() {
  for (int32_t p = 0; p < TotalPcm; ++p) {
    const PcmLinkRecord& r = PcmLinkTable[p];
    if (r.InUse != 0 && r.IsdnLink != -1) SendToLink(r, BCMD_ISDN_CRC4, &IsdnCrcMode[p], 1);
  }
}

}  // namespace vxq
