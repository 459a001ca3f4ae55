#include "board/hw_wrappers.h"

#include "board/hw_binding.h"
#include "frame/tables/channel_record.h"
#include "frame/config/system_config.h"
#include "frame/queues/pass_pool.h"
#include "platform/format.h"

namespace vxq {

char HwConfigPath[HW_CONFIG_PATH_SIZE];

namespace {

template <typename Fn>
Fn EntryOf(uint32_t board, HwFunctionId id) {
  return reinterpret_cast<Fn>(HwBindingTable[board].Entry[id]);
}

// The readers (HwGet..., HwChk...) change nothing on the board; every other
// call is an effect that a pass's channel makes only in its turn
// (frame/queues/pass_pool.h).
constexpr bool StartsWith(const char* name, const char* prefix) {
  for (; *prefix != '\0'; ++prefix, ++name) {
    if (*name != *prefix) return false;
  }
  return true;
}
constexpr bool IsReader(const char* name) { return StartsWith(name, "HwGet") || StartsWith(name, "HwChk"); }

}  // namespace

#define HW_FN(group, ret, name, params, args)                \
  VXQ_HW_IF_PLAIN(                                           \
      name, ret name params {                                \
        if constexpr (!IsReader(#name)) WaitPassTurn();      \
        return EntryOf<HwFn_##name>(board, HWF_##name) args; \
      })
#include "modules/contract/hw_functions.def"

int32_t HwInitBoard(uint32_t board, uint32_t tick_ms, uint32_t irq, uint32_t clock_flag, const char* config_path) {
  if (config_path != nullptr) plat::CopyText(HwConfigPath, sizeof HwConfigPath, config_path);
  return EntryOf<HwFn_HwInitBoard>(board, HWF_HwInitBoard)(board, tick_ms, irq, clock_flag, HwConfigPath);
}

int32_t HwQuery(uint32_t board, int32_t ch, uint32_t code) {
  return EntryOf<HwFn_HwQuery>(board, HWF_HwQuery)(code, board, ch);
}

bool HasCap(const ChannelRecord* ch, uint32_t code) { return HwQuery(ch->Board, int32_t(ch->BoardCh), code) != 0; }

namespace {

void RegisterWithEveryBoard(HwFunctionId id, uint32_t owner, HwOpaqueFun callback) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    // The three registrations share one signature.
    EntryOf<HwFn_HwRegTxIPDataToRtp>(static_cast<uint32_t>(b), id)(owner, callback);
  }
}

}  // namespace

void HwRegTxIPDataToRtp(uint32_t owner, HwOpaqueFun callback) {
  RegisterWithEveryBoard(HWF_HwRegTxIPDataToRtp, owner, callback);
}
void HwRegRxIPDataFromRtp(uint32_t owner, HwOpaqueFun callback) {
  RegisterWithEveryBoard(HWF_HwRegRxIPDataFromRtp, owner, callback);
}
void HwRegCloseIPChanAck(uint32_t owner, HwOpaqueFun callback) {
  RegisterWithEveryBoard(HWF_HwRegCloseIPChanAck, owner, callback);
}

int32_t HwGetCodecType(uint32_t board, int32_t ch) {
  auto fn = EntryOf<HwFn_HwGetCodecType>(board, HWF_HwGetCodecType);
  return fn != nullptr ? fn(board, ch) : -1;
}

uint16_t HwGetDisablePolarReverseFlag(uint32_t board, int32_t ch) {
  auto fn = EntryOf<HwFn_HwGetDisablePolarReverseFlag>(board, HWF_HwGetDisablePolarReverseFlag);
  return fn != nullptr ? fn(board, ch) : 0;
}

void HwSetIsToneFlag(uint32_t board, int32_t ch, int32_t is_tone) {
  auto fn = EntryOf<HwFn_HwSetIsToneFlag>(board, HWF_HwSetIsToneFlag);
  if (fn != nullptr) fn(board, ch, is_tone);
}

int32_t LTM_Join(uint32_t group_id, int32_t max_speaking, uint16_t join_mode, uint32_t board, int32_t ch) {
  auto fn = EntryOf<HwFn_LTM_Join>(board, HWF_LTM_Join);
  return fn != nullptr ? fn(group_id, max_speaking, join_mode, board, ch) : -1;
}

int32_t LTM_Exit(uint32_t group_id, int32_t max_speaking, uint32_t board, int32_t ch) {
  auto fn = EntryOf<HwFn_LTM_Exit>(board, HWF_LTM_Exit);
  return fn != nullptr ? fn(group_id, max_speaking, board, ch) : -1;
}

int32_t LTM_Connect(uint32_t board, void* mixer, uint32_t group_id, int32_t count, const void* speaking, void* output) {
  auto fn = EntryOf<HwFn_LTM_Connect>(board, HWF_LTM_Connect);
  return fn != nullptr ? fn(board, mixer, group_id, count, speaking, output) : -1;
}

void LTM_CheckOut(uint32_t board, void* mixer, uint32_t group_id, int32_t mixer_id) {
  auto fn = EntryOf<HwFn_LTM_CheckOut>(board, HWF_LTM_CheckOut);
  if (fn != nullptr) fn(board, mixer, group_id, mixer_id);
}

int32_t HwSetFskEchoCancDelay(uint32_t board, int32_t ch, int32_t value) {
  return EntryOf<HwFn_HwSetFskEchoCancDelay>(board, HWF_HwSetFskEchoCancDelay)(board, ch, value > 0 ? 1 : 0);
}

void PauseRestartHwBoard(uint32_t board, uint32_t pause) {
  using PauseFn = int32_t (*)(uint32_t, uint32_t);
  HwEntry entry = HwBindingTable[board].PauseRestart;
  if (entry != nullptr) reinterpret_cast<PauseFn>(entry)(board, pause);
}

void NotifyMasterBoardChange(uint32_t, uint32_t) {}

int32_t IsHwSerialCh(uint32_t board, int32_t ch) { return HwQuery(board, ch, HWCAP_SERIAL); }
int32_t IsHwRxTxBufCh(uint32_t board, int32_t ch) { return HwQuery(board, ch, HWCAP_RX_TX_BUF); }
int32_t IsHwModemLineCh(uint32_t board, int32_t ch) { return HwQuery(board, ch, HWCAP_MODEM_LINE); }
int32_t GetHwWqnTapType(uint32_t board, int32_t ch) { return HwQuery(board, ch, HWCAP_WQN_TAP); }

}  // namespace vxq
