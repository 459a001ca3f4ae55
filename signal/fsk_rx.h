// FSK reception: the board demodulates, sends the bytes in board message
// 1 and its own end in message 2; the engine collects them into the
// channel's buffer and decides when the reception is complete. Modes: until
// a run of an end code (I), or a message behind one of up to ten mark codes
// with a one-byte (II) or two-byte (III) length; in every mode until the
// length limit, the time limit, the board's end or a stop. The outcome is
// posted as E_PROC_RcvFSK with the end reason.
//
// The engine runs on the board poll thread (tick, messages) and from the
// exports; both take ChOperationLock around it.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

enum RcvFskState : uint32_t {
  RCVFSK_IDLE = 0,
  RCVFSK_SEARCH_MARK = 1,
  RCVFSK_UNTIL_END_CODE = 2,
  RCVFSK_LENGTH_PENDING = 3,
  RCVFSK_MESSAGE = 4,
  RCVFSK_UNTIL_LIMIT = 5,
};
const char* RcvFskStateName(uint32_t state);

enum RcvFskOp : uint32_t {
  RCVFSK_OP_START_MARK = 28,
  RCVFSK_OP_START_END_CODE = 29,
  RCVFSK_OP_STOP = 30,
  RCVFSK_OP_READ = 31,
  RCVFSK_OP_CLEAR = 32,
  RCVFSK_OP_CHECK = 33,
  RCVFSK_OP_TICK = 34,
  RCVFSK_OP_DATA = 47,
  RCVFSK_OP_BOARD_END = 48,
};

inline constexpr uint32_t kRcvFskModeIMax = 1024;
inline constexpr uint32_t kRcvFskModeIIMax = 260;
inline constexpr uint32_t kRcvFskModeIIIMax = 1024;
inline constexpr uint32_t kRcvFskMarkSlack = 50;  // bytes allotted past the limit in modes II and III

// The engine; arg is the output buffer of RCVFSK_OP_READ.
uint32_t RcvFskService(ChannelRecord* ch, uint32_t op, uint8_t* arg);
// Board message 1: the bytes appended within the buffer's limit, the rest
// dropped; then RCVFSK_OP_DATA.
void AppendRcvFsk(ChannelRecord* ch, const uint8_t* data, uint32_t length);

}  // namespace vxq
