// Our TCAP module: a stand-in that records every call with its arguments
// and answers what a test scripted through the TcapStub* exports (the
// library never binds those). It shares only its contract header with the
// driver.
#include <mutex>

#include "modules/contract/sccp_tcap_contract.h"

#define TCAP_API extern "C" __attribute__((visibility("default")))

namespace {

// The functions in the contract's order.
enum Fn { kSend, kDlg, kCmp, kLocal, kIsm, kStart, kError, kFnCount };

struct Record {
  int32_t calls = 0;
  uintptr_t args[4] = {};
  int32_t result = 0;
};

std::mutex g_lock;
Record g_fn[kFnCount];

int32_t Note(Fn fn, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0) {
  std::lock_guard<std::mutex> guard(g_lock);
  Record& r = g_fn[fn];
  ++r.calls;
  r.args[0] = a;
  r.args[1] = b;
  r.args[2] = c;
  r.args[3] = d;
  return r.result;
}

}  // namespace

TCAP_API int32_t UserSendMessageToTcap(uint16_t length, uintptr_t message) { return Note(kSend, length, message); }
TCAP_API int32_t UserGetTcapDlgMessage(uintptr_t a, uintptr_t b) { return Note(kDlg, a, b); }
TCAP_API int32_t UserGetTcapCmpMessage(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  return Note(kCmp, a, b, c, d);
}
TCAP_API int32_t UserGetLocalMessage(uintptr_t a, uintptr_t b) { return Note(kLocal, a, b); }
TCAP_API int32_t UserGetISMState(uintptr_t a, uintptr_t b) { return Note(kIsm, a, b); }
TCAP_API int32_t StartTcap(void) { return Note(kStart); }
#ifndef TCAP_OMIT_TcapGetErrorMsg
TCAP_API int32_t TcapGetErrorMsg(uintptr_t a) { return Note(kError, a); }
#endif

// ---- what a test scripts and reads; fn is the contract's order, 0..6 ----

TCAP_API void TcapStubReset(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (Record& r : g_fn) r = Record{};
}

TCAP_API void TcapStubSetResult(int32_t fn, int32_t result) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (fn >= 0 && fn < kFnCount) g_fn[fn].result = result;
}

// The calls of fn so far (-1 for no such function); its last four arguments into args.
TCAP_API int32_t TcapStubCalls(int32_t fn, uintptr_t* args) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (fn < 0 || fn >= kFnCount) return -1;
  if (args != nullptr) {
    for (int i = 0; i < 4; ++i) args[i] = g_fn[fn].args[i];
  }
  return g_fn[fn].calls;
}
