// The per-board table of hardware-layer function entries, and the loading,
// binding and unloading of the boards' hardware-layer modules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/tables/board_table.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

inline constexpr size_t kHwModulePathSize = 260;

// Any function entry; cast back to its HwFn_<name> type before the call.
using HwEntry = void (*)();

struct BoardHwBinding {
  char ModulePath[kHwModulePathSize];  // the name as configured, shown in every binding text
  void* ModuleHandle;                  // null while no module is loaded
  HwEntry Entry[HW_FUNCTION_COUNT];    // null: not bound
  // Board pause/restart: there is no function name for it, so no binder
  // fills it and pausing reaches nothing.
  HwEntry PauseRestart;
};

// Indexed by board number. Static, so empty when the library is loaded; a
// start does not clear it, FreeHwModules does.
extern BoardHwBinding HwBindingTable[kMaxBoards];

// The function name and group of each entry, in list order.
struct HwFunctionInfo {
  const char* name;
  HwGroup group;
};
extern const HwFunctionInfo kHwFunctionInfo[HW_FUNCTION_COUNT];

inline bool HwBound(uint32_t board, HwFunctionId id) { return HwBindingTable[board].Entry[id] != nullptr; }

// The error text buffers below hold kLastErrMsgSize bytes; longer texts are cut.

// Loads the module of boards 0..count-1 in order and binds their core
// functions. On failure every module is unloaded again, LastErrCode is 0 and
// the text is in errText (and LastErrMsg). 1 on success, else 0.
uint32_t LoadHwModules(int32_t count, const char* const* modulePaths, char* errText);

// The 40 core names of every board, with the version check after
// HwGetDllVersion. 1 or 0 with the text written.
uint32_t BindHwCoreFunctions(int32_t count, char* errText);

// 1 when major.minor.build.revision is at least the required version; else
// writes the module path and the refusal sentence into errText and returns 0.
uint32_t CheckModuleVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision, char* errText,
                            const char* modulePath, uint16_t reqMajor, uint16_t reqMinor, uint16_t reqBuild,
                            uint16_t reqRevision);

// The optional groups, after the boards have been opened (the conditions
// query their channels). Runs the binders in order; the first failure ends it.
uint32_t BindHwFunctions(int32_t count, char* errText);

// Group binders, in the order BindHwFunctions runs them. Each is
// (board count, error text) and returns 1, or 0 with the miss text.
uint32_t BindPlayFunctions(int32_t count, char* errText);
uint32_t BindRecordFunctions(int32_t count, char* errText);
uint32_t BindRxDtmfFunctions(int32_t count, char* errText);
uint32_t BindTxDtmfFunctions(int32_t count, char* errText);
uint32_t BindBusLinkFunctions(int32_t count, char* errText);
uint32_t BindStationFunctions(int32_t count, char* errText);
uint32_t BindTxToneFunctions(int32_t count, char* errText);
uint32_t BindToneAnalyzeFunctions(int32_t count, char* errText);
uint32_t BindRingFunctions(int32_t count, char* errText);
uint32_t BindFskEchoFunctions(int32_t count, char* errText);
uint32_t BindBargeInFunctions(int32_t count, char* errText);
uint32_t BindEchoCancelFunctions(int32_t count, char* errText);
uint32_t BindBoardIdentityWordFunction(int32_t count, char* errText);
uint32_t BindLineVoltageFunctions(int32_t count, char* errText);
uint32_t BindPolarityFunctions(int32_t count, char* errText);
uint32_t BindPcmHwFunctions(int32_t count, char* errText);
uint32_t BindSerialLineFunctions(int32_t count, char* errText);
uint32_t BindModemLineFunctions(int32_t count, char* errText);
uint32_t BindRxTxBufFunctions(int32_t count, char* errText);
uint32_t BindTapFunctions(int32_t count, char* errText);

// Unloads the modules of boards 0..count-1 and empties all their entries.
void FreeHwModules(int32_t count);

// Capability scan: true when HwQuery is non-zero for the code on some
// channel 0..HwGetMaxCh-1 of the board.
bool BoardHasCap(uint32_t board, uint32_t code);
// A board-level code, asked once with channel -1.
bool BoardHasBoardCap(uint32_t board, uint32_t code);

// The miss text of a name the module does not export, in the wording that
// name uses.
void FormatHwMissText(char* errText, const char* name, const char* modulePath);

// The directory the library's own modules live in: that of the file holding
// this code. Names without '/' are resolved there (after the simulator's
// folder when the configuration names one), never on the search path.
const char* HwModuleDirectory();

// The file the board's module was loaded from ("" while none is), and
// whether it is the simulated hardware layer (from the simulator's folder).
const char* HwModuleFile(uint32_t board);
bool HwModuleSimulated(uint32_t board);

// How many boards hold the loaded instance behind a handle (0: not loaded by us).
int HwModuleUseCount(void* handle);

}  // namespace vxq
