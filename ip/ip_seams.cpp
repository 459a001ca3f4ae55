#include "ip/ip_seams.h"

#include "frame/board_config.h"
#include "frame/last_error.h"
#include "frame/system_config.h"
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

uint32_t SipCardMgrExists() { return 0; }

uint32_t LoadSipStack(char* errText) {
  if (errText != nullptr) plat::CopyText(errText, kLastErrMsgSize, "SIP stack module not loaded!");
  return 0;
}

int32_t ReadSipConfig(const char*) { return 1; }
void SipInitLinuxBoard(uint32_t, const char*) {}
uint32_t InitSipStack() { return 0; }
void DestroySipStack() {}
void UnloadSipStack() {}
void FreeSipStackDll() {}
bool SipStackLoaded() { return false; }

SipMultiRegEntry SipMultiRegTable[kMaxSipMultiReg];
uint32_t SipTotalMultiRegNum = 0;

int32_t SipMultiChRegister(uint32_t, uint32_t, const char*, const char*, const char*, const char*, uint32_t) {
  SetLastError(ERR_SIGNALLING, "SIP stack not loaded!");
  return -1;
}

uint32_t LoadH323Dll() {
  SetLastError(ERR_CONFIG, "H.323 module not loaded!");
  return 0;
}

uint32_t LoadH323Module(const char*) {
  SetLastError(ERR_CONFIG, "H.323 module not loaded!");
  return 0;
}

uint32_t FreeH323Dll() { return 1; }
uint32_t UnloadH323Module() { return 1; }

}  // namespace vxq
