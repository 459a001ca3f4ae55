#include "board/board_commands.h"

#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"

namespace vxq {

const BoardCmdInfo kBoardCmdTable[] = {
#define BOARD_CMD(name, code, length, lock) {code, #name, length, lock != 0},
#include "modules/contract/board_cmds.def"
};
const int kBoardCmdCount = sizeof kBoardCmdTable / sizeof kBoardCmdTable[0];

const BoardCmdInfo* FindBoardCmd(uint8_t code) {
  for (const BoardCmdInfo& row : kBoardCmdTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const char* BoardCmdName(uint8_t code) {
  const BoardCmdInfo* row = FindBoardCmd(code);
  return row != nullptr ? row->name : "BCMD_?";
}

bool BoardCmdPassesLock(uint8_t code) {
  const BoardCmdInfo* row = FindBoardCmd(code);
  return row != nullptr && row->lock;
}

int32_t SendBoardCmd(uint32_t board, uint16_t ch, uint8_t code, const void* data, uint16_t length) {
  void* lock = BoardCmdPassesLock(code) ? static_cast<void*>(&ChOperationLock) : nullptr;
  return HwSendMsgToSys(code, board, ch, length, length != 0 ? data : nullptr, lock);
}

namespace {

// The senders below pass no lock: their callers already run under it.
int32_t SendUnlocked(uint32_t board, uint16_t ch, uint8_t code, const void* data, uint16_t length) {
  return HwSendMsgToSys(code, board, ch, length, data, nullptr);
}

int32_t SendByte(uint32_t board, uint16_t ch, uint8_t code, uint8_t value) {
  return SendUnlocked(board, ch, code, &value, 1);
}

}  // namespace

int32_t BoardPickup(uint32_t board, uint16_t ch) { return SendUnlocked(board, ch, BCMD_PICKUP, nullptr, 0); }

int32_t BoardHangup(uint32_t board, uint16_t ch) { return SendUnlocked(board, ch, BCMD_HANGUP, nullptr, 0); }

int32_t SendBoardFlash(uint32_t board, uint16_t ch, uint16_t time) {
  const uint8_t data[2] = {static_cast<uint8_t>(time & 0xff), static_cast<uint8_t>(time >> 8)};
  return SendUnlocked(board, ch, BCMD_FLASH, data, sizeof data);
}

int32_t SetBoardPowerAmpVlm(uint32_t board, uint16_t ch, uint8_t volume) {
  return SendByte(board, ch, BCMD_POWER_AMP_VLM, volume);
}

int32_t SendChFlagCmd77(uint32_t board, uint16_t ch, int32_t value) {
  return SendByte(board, ch, BCMD_CH_SWITCH_77, value != 0 ? 1 : 0);
}

int32_t SetBoardIgnoreLineVoltage(uint32_t board, uint16_t ch, int32_t value) {
  return SendByte(board, ch, BCMD_IGNORE_LINE_VOLTAGE, value != 0 ? 1 : 0);
}

int32_t SetBoardLine0OutTo(int32_t value) { return SendByte(0, 0, BCMD_LINE0_OUT, value != 0 ? 3 : 4); }

int32_t SendChFlagCmd104(uint32_t board, uint16_t ch, int32_t value) {
  return SendByte(board, ch, BCMD_CH_SWITCH_104, value != 0 ? 1 : 0);
}

}  // namespace vxq
