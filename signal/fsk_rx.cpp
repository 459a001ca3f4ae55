// The FSK reception engine.
#include "signal/fsk_rx.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/api/last_error.h"
#include "vxq_j8/fsk_api.h"

namespace vxq {

namespace {

constexpr uint16_t kEvRcvFsk = 23;  // E_PROC_RcvFSK
constexpr uint8_t kCmdStartRcvFsk = BCMD_START_RX_FSK, kCmdStopRcvFsk = BCMD_STOP_RX_FSK;
constexpr uint32_t kTickMs = 8;
constexpr uint32_t kMarkSearchEnd = 10;  // the mark code is looked for at offsets 0..10

uint32_t NowTick(const ChannelRecord* ch) { return BoardTable[ch->Board].TickCount.load(std::memory_order_relaxed); }

int32_t BoardCommand(const ChannelRecord* ch, uint8_t cmd) {
  return SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), cmd, nullptr, 0);
}

uint32_t StartBoardRcvFsk(ChannelRecord* ch, uint32_t limit) {
  RcvFskBlock& f = ch->RcvFsk;
  f.Limit = std::min(limit, f.BufAlloc);
  f.Cursor = 0;
  f.BytesReceived = 0;
  return uint32_t(BoardCommand(ch, kCmdStartRcvFsk));
}

// The receive limit never reaches past the buffer.
void SetRcvFskLimit(ChannelRecord* ch, uint32_t limit) { ch->RcvFsk.Limit = std::min(limit, ch->RcvFsk.BufAlloc); }

uint32_t Finish(ChannelRecord* ch, uint8_t reason) {
  RcvFskBlock& f = ch->RcvFsk;
  f.EndReason = reason;
  f.State = RCVFSK_IDLE;
  const int32_t r = BoardCommand(ch, kCmdStopRcvFsk);
  if (EventOutputOn()) PostEvent(kEvRcvFsk, ch->AppCh, reason);
  return uint32_t(r);
}

// The result's length from the start index to a point of the buffer.
void TakeResult(RcvFskBlock& f, uint32_t end) {
  f.ReceivedLength = uint16_t(end > f.StartIndex ? end - f.StartIndex : 0);
}

// The message length behind the mark code at f.StartIndex, when its length
// bytes are in: true with the message's end in f.Length.
bool ReadMessageLength(RcvFskBlock& f) {
  const uint32_t at = f.StartIndex;
  const uint32_t need = f.TwoByteLength != 0 ? 3 : 2;
  if (at + need > f.Position) return false;
  const uint8_t* b = f.Buf.get();
  const uint32_t length =
      f.TwoByteLength != 0 ? ((uint32_t(b[at + 1]) << 8) | b[at + 2]) + 4 : uint32_t(b[at + 1]) + 3;
  f.Length = uint16_t(std::min<uint32_t>(at + length, 0xFFFF));
  return true;
}

uint32_t Start(ChannelRecord* ch, bool markMode) {
  RcvFskBlock& f = ch->RcvFsk;
  if (f.State != RCVFSK_IDLE) {
    SetLastErrMsg(markMode ? "HwStartRcvFSK_II() failed! Operation unopened" : "HwStartRcvFSK() failed! Operation unopened");
    return 0;
  }
  const uint32_t alloc = f.Length + (markMode ? kRcvFskMarkSlack : 0);
  f.Buf.reset();
  f.BufAlloc = 0;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[std::max<uint32_t>(alloc, 1)]());
  if (!buf) {
    SetLastErrMsg("malloc memory failed!");
    return 0;
  }
  f.Buf = std::move(buf);
  f.BufAlloc = alloc;
  f.StartTick = NowTick(ch);
  f.EndReason = TQM_RCVFSK_RECEIVING;
  f.StartIndex = 0;
  f.Position = 0;
  f.ReceivedLength = 0;
  f.BoardEnd = 0;
  if (markMode) {
    f.State = f.MarkCodeCount != 0 ? RCVFSK_SEARCH_MARK : RCVFSK_UNTIL_LIMIT;
  } else {
    f.State = RCVFSK_UNTIL_END_CODE;
  }
  return StartBoardRcvFsk(ch, alloc);
}

void SearchMark(RcvFskBlock& f) {
  if (f.Position < 3) return;
  const uint8_t* b = f.Buf.get();
  for (uint32_t i = 0; i <= kMarkSearchEnd && i < f.Position; ++i) {
    for (uint32_t k = 0; k < f.MarkCodeCount && k < kRcvFskMarkCodesMax; ++k) {
      if (b[i] != f.MarkCodes[k]) continue;
      f.StartIndex = uint8_t(i);
      // The length is read once its bytes are in, not from what is not.
      f.State = ReadMessageLength(f) ? RCVFSK_MESSAGE : RCVFSK_LENGTH_PENDING;
      return;
    }
  }
  if (f.Position > 9) f.State = RCVFSK_UNTIL_LIMIT;
}

void OnData(ChannelRecord* ch) {
  RcvFskBlock& f = ch->RcvFsk;
  if (f.State == RCVFSK_IDLE) return;
  f.Position = uint16_t(std::min<uint32_t>(f.BytesReceived, f.Cursor));
  const uint32_t before = f.State;
  switch (f.State) {
    case RCVFSK_SEARCH_MARK:
      SearchMark(f);
      if (f.State == RCVFSK_MESSAGE) SetRcvFskLimit(ch, f.Length);
      break;
    case RCVFSK_UNTIL_END_CODE: {
      uint32_t run = 0;
      for (uint32_t i = 0; i < f.Position; ++i) {
        run = f.Buf[i] == f.EndCode ? run + 1 : 0;
        if (f.EndCodeCount != 0 && run == f.EndCodeCount) {
          f.ReceivedLength = uint16_t(i + 1 - run);
          Finish(ch, TQM_RCVFSK_END_CODE);
          return;
        }
      }
      break;
    }
    case RCVFSK_LENGTH_PENDING:
      if (f.StartIndex < f.Position && ReadMessageLength(f)) {
        SetRcvFskLimit(ch, f.Length);
        f.State = RCVFSK_MESSAGE;
      }
      break;
    case RCVFSK_MESSAGE:
    case RCVFSK_UNTIL_LIMIT:
      if (f.Length <= f.Position) {
        TakeResult(f, f.Length);
        Finish(ch, f.State == RCVFSK_MESSAGE ? TQM_RCVFSK_MESSAGE : TQM_RCVFSK_MAX_LEN);
        return;
      }
      break;
    default:
      break;
  }
  // A mark found with the whole message in already ends here.
  if (before != RCVFSK_MESSAGE && f.State == RCVFSK_MESSAGE && f.Length <= f.Position) {
    TakeResult(f, f.Length);
    Finish(ch, TQM_RCVFSK_MESSAGE);
    return;
  }
  if ((f.State == RCVFSK_UNTIL_END_CODE || (f.State == RCVFSK_UNTIL_LIMIT && before != RCVFSK_UNTIL_LIMIT)) &&
      f.Length <= f.Position) {
    TakeResult(f, f.Length);
    Finish(ch, TQM_RCVFSK_MAX_LEN);
  }
}

}  // namespace

const char* RcvFskStateName(uint32_t state) {
  switch (state) {
    case RCVFSK_IDLE:
      return "RCVFSK_IDLE";
    case RCVFSK_SEARCH_MARK:
      return "RCVFSK_SEARCH_MARK";
    case RCVFSK_UNTIL_END_CODE:
      return "RCVFSK_UNTIL_END_CODE";
    case RCVFSK_LENGTH_PENDING:
      return "RCVFSK_LENGTH_PENDING";
    case RCVFSK_MESSAGE:
      return "RCVFSK_MESSAGE";
    case RCVFSK_UNTIL_LIMIT:
      return "RCVFSK_UNTIL_LIMIT";
    default:
      return "RCVFSK_UNKNOWN";
  }
}

uint32_t RcvFskService(ChannelRecord* ch, uint32_t op, uint8_t* arg) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  RcvFskBlock& f = ch->RcvFsk;
  switch (op) {
    case RCVFSK_OP_START_MARK:
      return Start(ch, true);
    case RCVFSK_OP_START_END_CODE:
      return Start(ch, false);
    case RCVFSK_OP_STOP:
      return Finish(ch, TQM_RCVFSK_STOPPED);
    case RCVFSK_OP_READ: {
      if (!f.Buf) return 0;
      const uint32_t n = std::min<uint32_t>(f.ReceivedLength, f.BufAlloc - std::min<uint32_t>(f.StartIndex, f.BufAlloc));
      if (arg != nullptr) std::memcpy(arg, f.Buf.get() + f.StartIndex, n);
      return n;
    }
    case RCVFSK_OP_CLEAR:
      if (f.State != RCVFSK_IDLE) {
        SetLastErrMsg("HwClearRcvFSKBuf failed, Operation unopened!");
        return 0;
      }
      f.Position = 0;
      f.StartIndex = 0;
      f.ReceivedLength = 0;
      f.BytesReceived = 0;
      f.Cursor = 0;
      f.Limit = 0;
      f.Buf.reset();
      f.BufAlloc = 0;
      return 1;
    case RCVFSK_OP_CHECK:
      return f.EndReason;
    case RCVFSK_OP_TICK:
      if (f.State != RCVFSK_IDLE && uint64_t(NowTick(ch) - f.StartTick) * kTickMs > f.TimeLimit) {
        TakeResult(f, f.Position);
        Finish(ch, TQM_RCVFSK_TIMEOUT);
      }
      return 0;
    case RCVFSK_OP_DATA:
      OnData(ch);
      return 0;
    case RCVFSK_OP_BOARD_END: {
      if (f.State == RCVFSK_IDLE) return 0;
      uint8_t reason = TQM_RCVFSK_TIMEOUT;
      if (f.Length <= f.Position) {
        if (f.State == RCVFSK_MESSAGE) reason = TQM_RCVFSK_MESSAGE;
        if (f.State == RCVFSK_UNTIL_END_CODE || f.State == RCVFSK_LENGTH_PENDING || f.State == RCVFSK_UNTIL_LIMIT) {
          reason = TQM_RCVFSK_MAX_LEN;
        }
      }
      TakeResult(f, f.Position);
      Finish(ch, reason);
      return 1;
    }
    default:
      return 0;
  }
}

void AppendRcvFsk(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  {
    plat::CriticalSectionGuard hold(ChOperationLock);
    RcvFskBlock& f = ch->RcvFsk;
    if (f.Buf && f.Cursor < f.Limit && length != 0 && data != nullptr) {
      const uint32_t n = std::min(length, f.Limit - f.Cursor);
      std::memcpy(f.Buf.get() + f.Cursor, data, n);
      f.Cursor += n;
      f.BytesReceived += n;
    }
  }
  RcvFskService(ch, RCVFSK_OP_DATA, nullptr);
}

}  // namespace vxq
