// The SIP stack module's binding: its file, its handle, the 117 function
// slots bound by name, the loaders and unloaders, and one forwarding
// wrapper per function (taking the function's own name, in this namespace)
// that every SIP part calls instead of the slot. The wrappers check
// nothing: no slot may be called while the module is not bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/contract/sip_contract.h"

namespace vxq {

inline constexpr size_t kSipStackModulePathSize = 260;

struct SipFunctionSlots {
#define SIP_FN(slot, ret, name, params, args) SipFn_##name name;
#include "modules/contract/sip_functions.def"
};
static_assert(sizeof(SipFunctionSlots) == SIP_MODULE_SLOTS * sizeof(void*));

extern char SipStackModulePath[kSipStackModulePathSize];
extern void* SipStackModule;  // null when not loaded
extern SipFunctionSlots SipStackSlots;

// Loads the module and binds its names in the binding's order: 1 when all
// are bound and the DSP interface loaded, else 0 with the module unloaded
// and (for most failures) the reason in errText (300 bytes).
uint32_t BindSipStackDll(char* errText);
uint32_t LoadSipStack(char* errText);
// Frees the DSP interface, then the module.
void UnloadSipStack();
// Frees the module alone (after the stack was destroyed).
void FreeSipStackDll();
bool SipStackLoaded();
// R537_InitLinuxBoard for a board whose RTP runs on its DSP; no result.
void SipInitLinuxBoard(uint32_t board, const char* file);

// Copies exactly count bytes and a zero behind them; null (nothing copied)
// when either pointer is null. The caller guarantees count + 1 bytes.
char* SipStrCopyN(char* dst, const char* src, size_t count);

// A SIP log line at a level through the module's SipLogEx; nothing while
// no module is bound.
void SipLog(int32_t level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The module's file name (SIP_MODULE_FILE unless a test names another;
// null restores it).
void SetSipStackModuleFile(const char* name);
// Puts a table of functions in the module's place (a test's stand-in);
// UnloadSipStack and FreeSipStackDll clear it.
void InstallSipStackSlots(const SipFunctionSlots& slots);

// The forwarding wrappers.
#define SIP_FN_DIRECT(slot, ret, name, params, args)
#define SIP_FN(slot, ret, name, params, args) ret name params;
#include "modules/contract/sip_functions.def"

}  // namespace vxq
