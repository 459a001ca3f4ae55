// The TCAP exports: guarded pass-throughs to the TCAP module, which
// serialises itself. Their arguments are the module's, unchanged.
#include "frame/api/api_open.h"
#include "ss7/client/ss7_client.h"
#include "ss7/sccp/sccp_access.h"
#include "vxq_j8/ss7_api.h"

namespace vxq {
namespace {
bool TcapOpen() { return CheckApiOpen() != 0 && CheckSs7Open() != 0; }
}  // namespace
}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmUserSendMessageToTcap(uint16_t length, uintptr_t message) {
  if (!TcapOpen() || TcapModule.UserSendMessageToTcap == nullptr) return -1;
  return TcapModule.UserSendMessageToTcap(length, message) == 1 ? 0 : 1;
}

extern "C" VXQ_API int32_t TqmUserGetTcapDlgMessage(uintptr_t a, uintptr_t b) {
  if (!TcapOpen() || TcapModule.UserGetTcapDlgMessage == nullptr) return -1;
  return TcapModule.UserGetTcapDlgMessage(a, b);
}

extern "C" VXQ_API int32_t TqmUserGetTcapCmpMessage(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  if (!TcapOpen() || TcapModule.UserGetTcapCmpMessage == nullptr) return -1;
  return TcapModule.UserGetTcapCmpMessage(a, b, c, d);
}

extern "C" VXQ_API int32_t TqmUserGetLocalMessage(uintptr_t a, uintptr_t b) {
  if (!TcapOpen() || TcapModule.UserGetLocalMessage == nullptr) return -1;
  return TcapModule.UserGetLocalMessage(a, b);
}

extern "C" VXQ_API int32_t TqmUserGetISMState(uintptr_t a, uintptr_t b) {
  if (!TcapOpen() || TcapModule.UserGetISMState == nullptr) return 0;
  return TcapModule.UserGetISMState(a, b);
}

extern "C" VXQ_API int32_t TqmStartTcap(void) {
  if (!TcapOpen() || TcapModule.StartTcap == nullptr) return 0;
  return TcapModule.StartTcap();
}

extern "C" VXQ_API int32_t TqmTcapGetErrorMsg(uintptr_t a) {
  if (!TcapOpen() || TcapModule.TcapGetErrorMsg == nullptr) return 0;
  return TcapModule.TcapGetErrorMsg(a);
}
