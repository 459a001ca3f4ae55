#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/tables/board_table.h"
#include "frame/config/system_config.h"
#include "vxq_j8/board_api.h"

namespace vxq {

namespace {

inline constexpr uint32_t kEepromShareSectionSize = 8;

int32_t EepromShareSection(const char* name, uint8_t write, uint32_t board, void* buffer, uint32_t length) {
  ApiCall call(PlainLine(), "<API> %s(%d 0x%08lx %d): ", name, static_cast<int>(board),
               reinterpret_cast<unsigned long>(buffer), static_cast<int>(length));
  if (!call.CheckOpen()) return -1;
  // Refusals leave neither text nor line.
  if (board >= static_cast<uint32_t>(TotalBoards) || board >= static_cast<uint32_t>(kMaxBoards)) return -1;
  if (BoardTable[board].BoardState.load() != BOARD_USABLE) return -1;
  if (length != kEepromShareSectionSize || buffer == nullptr) return -1;
  if (HwRdWtEeprom(board, write, buffer, kEepromShareSectionSize) != 0) return call.Ok();
  return call.ReturnInt(-1);
}

}  // namespace

}  // namespace vxq

extern "C" VXQ_API int32_t TqmReadBoardEepromShareSection(uint32_t board, void* buffer, uint32_t length) {
  return vxq::EepromShareSection("TqmReadBoardEepromShareSection", 0, board, buffer, length);
}

extern "C" VXQ_API int32_t TqmWriteBoardEepromShareSection(uint32_t board, void* buffer, uint32_t length) {
  return vxq::EepromShareSection("TqmWriteBoardEepromShareSection", 1, board, buffer, length);
}
