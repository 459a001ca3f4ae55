// One wrapper per hardware-layer function: the board first, then the
// function's own arguments. The wrapper picks the board's entry and calls
// it. Only the wrappers named below test the entry; every other one is
// called only where the board has the function's capability.
#pragma once

#include <cstdint>

#include "modules/contract/hw_contract.h"

// The functions whose wrapper differs from the plain rule: written by hand.
#define VXQ_HW_PROBE(x) x, 1
#define VXQ_HW_SECOND(a, b, ...) b
#define VXQ_HW_IS_CUSTOM_(...) VXQ_HW_SECOND(__VA_ARGS__, 0, 0)
#define VXQ_HW_IS_CUSTOM(name) VXQ_HW_IS_CUSTOM_(VXQ_HW_CUSTOM_##name)
#define VXQ_HW_CUSTOM_HwInitBoard VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwQuery VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwGetDllVersion VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwRegTxIPDataToRtp VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwRegRxIPDataFromRtp VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwRegCloseIPChanAck VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwGetCodecType VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwGetDisablePolarReverseFlag VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwSetIsToneFlag VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_HwSetFskEchoCancDelay VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_LTM_Join VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_LTM_Exit VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_LTM_Connect VXQ_HW_PROBE(~)
#define VXQ_HW_CUSTOM_LTM_CheckOut VXQ_HW_PROBE(~)
#define VXQ_HW_CAT_(a, b) a##b
#define VXQ_HW_CAT(a, b) VXQ_HW_CAT_(a, b)
// Expands to plain(...) for a plain function and to nothing for the others.
#define VXQ_HW_IF_PLAIN(name, plain) VXQ_HW_CAT(VXQ_HW_IF_PLAIN_, VXQ_HW_IS_CUSTOM(name))(plain)
#define VXQ_HW_IF_PLAIN_0(plain) plain
#define VXQ_HW_IF_PLAIN_1(plain)

namespace vxq {

// Plain wrappers: the same name and arguments as the function; the argument
// named board selects the board's entry.
#define HW_FN(group, ret, name, params, args) VXQ_HW_IF_PLAIN(name, ret name params;)
#include "modules/contract/hw_functions.def"

// Copies a non-null path into HwConfigPath first; always hands HwConfigPath on.
int32_t HwInitBoard(uint32_t board, uint32_t tick_ms, uint32_t irq, uint32_t clock_flag, const char* config_path);
// The code goes last here and first to the module.
int32_t HwQuery(uint32_t board, int32_t ch, uint32_t code);
struct ChannelRecord;
// Whether the hardware layer gives the channel the capability.
bool HasCap(const ChannelRecord* ch, uint32_t code);
// No board: registered with every configured board, 0..TotalBoards-1 in order.
void HwRegTxIPDataToRtp(uint32_t owner, HwOpaqueFun callback);
void HwRegRxIPDataFromRtp(uint32_t owner, HwOpaqueFun callback);
void HwRegCloseIPChanAck(uint32_t owner, HwOpaqueFun callback);

// Guarded: answer without calling anything when the entry is empty.
int32_t HwGetCodecType(uint32_t board, int32_t ch);                                                         // -1
uint16_t HwGetDisablePolarReverseFlag(uint32_t board, int32_t ch);                                          // 0
void HwSetIsToneFlag(uint32_t board, int32_t ch, int32_t is_tone);                                          // nothing
int32_t LTM_Join(uint32_t group_id, int32_t max_speaking, uint16_t join_mode, uint32_t board, int32_t ch);  // -1
int32_t LTM_Exit(uint32_t group_id, int32_t max_speaking, uint32_t board, int32_t ch);                      // -1
int32_t LTM_Connect(uint32_t board, void* mixer, uint32_t group_id, int32_t count, const void* speaking,
                    void* output);                                                    // -1
void LTM_CheckOut(uint32_t board, void* mixer, uint32_t group_id, int32_t mixer_id);  // nothing

// Passes 1 for a value above 0, else 0.
int32_t HwSetFskEchoCancDelay(uint32_t board, int32_t ch, int32_t value);

// The configuration path of the last HwInitBoard given one; reused by the
// re-initialisation after a plug-in, which gives none.
extern char HwConfigPath[HW_CONFIG_PATH_SIZE];

// Calls the board's pause/restart entry when set (never, as no binder sets it).
void PauseRestartHwBoard(uint32_t board, uint32_t pause);
// The clock master moved (1) or the saved one was forgotten (0): nothing to do.
void NotifyMasterBoardChange(uint32_t board, uint32_t flag);

// Capability tests of one channel.
int32_t IsHwSerialCh(uint32_t board, int32_t ch);     // 0x1e
int32_t IsHwRxTxBufCh(uint32_t board, int32_t ch);    // 0x1f
int32_t IsHwModemLineCh(uint32_t board, int32_t ch);  // 0x29
int32_t GetHwWqnTapType(uint32_t board, int32_t ch);  // 0x31, the value itself

}  // namespace vxq
