// The older interface's start and stop: the work mode, the user boards named
// once for every process, InitCard (ports checked, the configuration
// written, the driver started from it), ShutCard, the pause and restart of
// the clock boards, and the last error text.
#include <cstdint>

#include "frame/api/api_call.h"
#include "frame/api/api_open.h"
#include "frame/api/last_error.h"
#include "frame/api/query_api.h"
#include "frame/life/driver_close.h"
#include "frame/life/driver_start.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "legacy/config_writer.h"
#include "legacy/legacy_ports.h"
#include "platform/format.h"
#include "platform/load_section.h"
#include "switching/conf_group.h"
#include "voice/index_play.h"
#include "vxq_j8/legacy_api.h"

namespace vxq {

namespace {

// SetWorkMode's word: not 0 lets board 0 supply the bus clock.
uint32_t LegacyWorkMode = 0;

constexpr uint32_t kMaxLegacyBoards = 2 * kLegacyPortsPerKind;

// The boards InitCard starts: the valid standard ports in argument order,
// then the shared count's user boards with this process's ports. 0 with
// nothing gathered when the driver is loaded or a bad port was ever seen.
uint32_t GatherBoards(const uint32_t (&ports)[kLegacyPortsPerKind], LegacyBoard* out, uint32_t* count) {
  plat::LoadSectionLock lock;
  if (CheckDriverLoaded() != 0 || SharedBadPortFlag() != 0) return 0;
  uint32_t n = 0;
  for (uint32_t port : ports) {
    if (CheckPortAddress(LEGACY_STANDARD_BOARD, port) != 0) out[n++] = {LEGACY_STANDARD_BOARD, port};
  }
  uint32_t users = SharedUserBoardCount();
  if (users > kLegacyPortsPerKind) users = kLegacyPortsPerKind;  // the section is anyone's to write
  for (uint32_t i = 0; i < users; ++i) out[n++] = {LEGACY_USER_BOARD, LegacyUserPorts[i]};
  *count = n;
  return 1;
}

// InitCard's own lines, with the start's lines between them: each takes the
// thread's line for itself.
void WriteOwnLine(const char* text) {
  if (ApiLogOn() && FormApiHead("%s", text)) WriteApiLog(ThreadApiLogBuffers().line);
}

// A start that left a board unusable is closed again. The close's load
// check would leave "Driver already loaded!" as the last error; the reason
// the application is given stays the start's (the board that did not open).
void CloseKeepingStartError() {
  char text[kLastErrMsgSize];
  CopyLastErrMsg(text);
  const uint16_t code = GetLastErrCode();
  CloseDriverIfLoaded();
  SetLastError(code, "%s", text);
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API void SetWorkMode(uint32_t mode) {
  ApiCall call(PlainLine(), "<API> SetWorkMode(%d): ", int(mode));
  LegacyWorkMode = mode;
  call.Ok();
}

extern "C" VXQ_API void SetUserCard(uint32_t port1, uint32_t port2, uint32_t port3, uint32_t port4, uint32_t port5,
                                    uint32_t port6, uint32_t port7, uint32_t port8) {
  ApiCall call(PlainLine(), "<API> SetUserCard(%lx,%lx,%lx,%lx,%lx,%lx,%lx,%lx): ", (unsigned long)port1,
               (unsigned long)port2, (unsigned long)port3, (unsigned long)port4, (unsigned long)port5,
               (unsigned long)port6, (unsigned long)port7, (unsigned long)port8);
  const uint32_t ports[kLegacyPortsPerKind] = {port1, port2, port3, port4, port5, port6, port7, port8};
  plat::LoadSectionLock lock;
  if (CheckDriverLoaded() != 0) {
    call.ReturnError();
    return;
  }
  if (SharedUserBoardCount() != 0) {
    call.FailText("User-board already specified!");
    return;
  }
  uint32_t n = 0;
  for (uint32_t port : ports) {
    if (CheckPortAddress(LEGACY_USER_BOARD, port) != 0) LegacyUserPorts[n++] = port;
  }
  SetSharedUserBoardCount(n);
  call.Ok();
}

extern "C" VXQ_API int32_t InitCard(uint32_t port1, uint32_t port2, uint32_t port3, uint32_t port4, uint32_t port5,
                                    uint32_t port6, uint32_t port7, uint32_t port8, uint32_t irq) {
  ApiCall call(PlainLine(),
               "<API> InitCard(0x%lx,0x%lx,0x%lx,0x%lx,0x%lx,0x%lx,0x%lx,0x%lx,%ld): ", (unsigned long)port1,
               (unsigned long)port2, (unsigned long)port3, (unsigned long)port4, (unsigned long)port5,
               (unsigned long)port6, (unsigned long)port7, (unsigned long)port8, long(irq));
  const uint32_t ports[kLegacyPortsPerKind] = {port1, port2, port3, port4, port5, port6, port7, port8};
  LegacyBoard boards[kMaxLegacyBoards];
  uint32_t count = 0;
  // A bad port seen before leaves the text as it stands.
  if (GatherBoards(ports, boards, &count) == 0) {
    call.ReturnError();
    return 0;
  }
  if (count == 0) {
    call.FailText("Init failed: no board is specified!");
    return 0;
  }
  if (WriteLegacyConfig(boards, count, LegacyWorkMode, irq) == 0 || WriteLegacyIndexConfig() == 0) {
    call.ReturnError();
    return 0;
  }
  WriteOwnLine(" ------>");
  const int32_t started = TqmStartCti("", "");
  bool ok = false;
  if (started != -1 && started != -2) {
    ok = TqmGetMaxUsableBoard() == TqmGetMaxCfgBoard();
    if (!ok) CloseKeepingStartError();
  }
  char line[64];
  plat::FormatText(line, sizeof line, " ------>%s:  return=%s", "InitCard()", ok ? "OK" : "ERROR");
  WriteOwnLine(line);
  return ok ? 1 : 0;
}

extern "C" VXQ_API void ShutCard(void) {
  ApiCall call(PlainLine(), "<API> ShutCard( ): ");
  // The check counts a driver of another process as loaded too; only this
  // process's own driver is closed, and another's count is left alone.
  if (CheckDriverLoaded() == 1 && DriverLoadedFlag.load() == 1) {
    SetApiEnabled(0);
    FreeConfTables();
    CloseDriver();
    FreeIndexTables();
    MarkDriverLoaded(0);
    call.Ok();
    return;
  }
  call.Finish("return=ERROR: VXQ_J8.DLL not loaded");
}

extern "C" VXQ_API void PauseCard(void) {
  ApiCall call(PlainLine(), "<API> PauseCard( ): ");
  if (!call.CheckOpen()) return;
  PauseBoards();
  call.Ok();
}

extern "C" VXQ_API void RestartCard(void) {
  ApiCall call(PlainLine(), "<API> RestartCard( ): ");
  if (!call.CheckOpen()) return;
  RestartBoards();
  call.Ok();
}

extern "C" VXQ_API void GetErrorMsg(char* buf) {
  ApiCall call(PlainLine(), "<API> GetErrorMsg(0x%08lx): ", (unsigned long)reinterpret_cast<uintptr_t>(buf));
  if (buf != nullptr) CopyLastErrMsg(buf);
  call.Ok();
}
