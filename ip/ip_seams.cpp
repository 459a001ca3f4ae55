#include "ip/ip_seams.h"

#include "frame/config/board_config.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/format.h"

namespace vxq {

namespace {

bool AnyBoardWithProtocol(bool (*match)(int32_t)) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    if (match(GetIpProtocolType(b))) return true;
  }
  return false;
}

}  // namespace

uint32_t HasSipBoard() {
  return AnyBoardWithProtocol([](int32_t p) { return p == 1 || p == 2; }) ? 1 : 0;
}

uint32_t HasH323Board() {
  return AnyBoardWithProtocol([](int32_t p) { return p == 0; }) ? 1 : 0;
}

}  // namespace vxq
