// Generic commands to a board channel, sent through HwSendMsgToSys, and the
// senders of the board-access layer.
#pragma once

#include <cstdint>

#include "modules/contract/hw_contract.h"

namespace vxq {

// One row of the command table.
struct BoardCmdInfo {
  uint8_t code;
  const char* name;
  int16_t length;  // data bytes; -1 when it varies
  bool lock;       // the command is sent with ChOperationLock
};

extern const BoardCmdInfo kBoardCmdTable[];
extern const int kBoardCmdCount;

// The row of a code, or nullptr for a code that is no command.
const BoardCmdInfo* FindBoardCmd(uint8_t code);
// The command's name for log lines ("BCMD_PICKUP"), "BCMD_?" for others.
const char* BoardCmdName(uint8_t code);
// Whether the sites of this command pass ChOperationLock.
bool BoardCmdPassesLock(uint8_t code);

// Sends one command: the lock argument is ChOperationLock for the commands
// that take it, else null. The result of HwSendMsgToSys comes back unchanged.
int32_t SendBoardCmd(uint32_t board, uint16_t ch, uint8_t code, const void* data, uint16_t length);

// The eight senders of this layer; none takes a lock.
int32_t BoardPickup(uint32_t board, uint16_t ch);                               // 59
int32_t BoardHangup(uint32_t board, uint16_t ch);                               // 60
int32_t SendBoardFlash(uint32_t board, uint16_t ch, uint16_t time);             // 61
int32_t SetBoardPowerAmpVlm(uint32_t board, uint16_t ch, uint8_t volume);       // 62, 0..7 checked by the callers
int32_t SendChFlagCmd77(uint32_t board, uint16_t ch, int32_t value);            // 77: 1 or 0
int32_t SetBoardIgnoreLineVoltage(uint32_t board, uint16_t ch, int32_t value);  // 78: 1 or 0
int32_t SetBoardLine0OutTo(int32_t value);                                      // 92 to board 0 channel 0: 3 or 4
int32_t SendChFlagCmd104(uint32_t board, uint16_t ch, int32_t value);           // 104: 1 or 0

}  // namespace vxq
