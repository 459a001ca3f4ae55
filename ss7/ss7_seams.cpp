#include "ss7/ss7_seams.h"

#include "frame/last_error.h"
#include "platform/format.h"

namespace vxq {

uint32_t AutoHandleTup = 1;
uint32_t AutoHandleIsup = 1;

void ResetTupState() {}

uint32_t HasSs7Pcm() { return 0; }

uint32_t StartSs7Client(const char*) {
  SetLastError(ERR_CONFIG, "SS7 client not available!");
  return 0;
}

uint32_t LoadSccpModule(char* errText) {
  if (errText != nullptr) plat::CopyText(errText, kLastErrMsgSize, "SCCP module not loaded!");
  return 0;
}

uint32_t LoadTcapModule(char* errText) {
  if (errText != nullptr) plat::CopyText(errText, kLastErrMsgSize, "TCAP module not loaded!");
  return 0;
}

void FreeSccpModule() {}
void FreeTcapModule() {}

uint32_t TupStart(const char*, uint16_t) {
  SetLastError(ERR_CONFIG, "TUP not available!");
  return 0;
}

uint32_t TupStop() { return 1; }

uint32_t InitIsup(const char*) {
  SetLastError(ERR_CONFIG, "ISUP not available!");
  return 0;
}

uint32_t FreeIsup() { return 1; }

uint32_t IsupCicCount() { return 0; }
IsupCicRecord* IsupCicAt(uint32_t) { return nullptr; }
void IsupResetCic(IsupCicRecord*) {}
uint32_t TupCicCount() { return 0; }
TupCicRecord* TupCicAt(uint32_t) { return nullptr; }
void TupInitCallControl(TupCicRecord*, uint32_t) {}

uint32_t EnableTupOps() { return 1; }
uint32_t DisableTupOps() { return 1; }
uint32_t EnableIsupOps() { return 1; }
uint32_t DisableIsupOps() { return 1; }
void EnableSs7Ops() {}
void DisableSs7Ops() {}
uint32_t TupCloseHook() { return 1; }
uint32_t CloseSs7Client() { return 1; }
uint32_t IsSs7ClientClosed() { return 1; }
void StopSs7Client() {}

}  // namespace vxq
