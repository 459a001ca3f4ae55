// Board commands (HwSendMsgToSys): logged, answered with an injected or the
// default result, and carried out on the modelled line where the call
// machines rely on it.
#include <cstring>
#include <string>
#include <vector>

#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_lapd.h"
#include "modules/hwsim/sim_fax_modem.h"
#include "modules/hwsim/sim_line_xc.h"
#include "modules/hwsim/sim_model.h"
#include "modules/hwsim/sim_ss7.h"
#include "modules/hwsim/sim_tone_reports.h"

namespace sim {
namespace {

uint32_t LittleEndian(const uint8_t* data, uint16_t length, uint16_t offset, uint16_t width) {
  uint32_t v = 0;
  for (uint16_t i = 0; i < width && offset + i < length; ++i) v |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
  return v;
}

// The driver-flag commands and the HwGetFlag type that reads each back.
struct FlagCmd {
  uint8_t cmd;
  uint32_t types[2];
};
constexpr FlagCmd kFlagCmds[] = {
    {23, {1, 0}},  {18, {2, 0}},  {71, {5, 0}},   {83, {8, 21}},  {82, {9, 0}},   {85, {10, 0}},
    {86, {11, 0}}, {87, {12, 0}}, {105, {17, 0}}, {106, {18, 0}}, {109, {27, 0}},
    {93, {129, 0}},  // the voice effect
};

std::string FlagKey(uint32_t type) { return "HwGetFlag:" + std::to_string(type); }

}  // namespace

void ApplyCommandEffect(Board& b, uint8_t cmd, uint16_t ch, const uint8_t* data, uint16_t length) {
  // Every command leaves its data where a test can read it back.
  StoreValue(b, ch, "Cmd" + std::to_string(cmd), LittleEndian(data, length, 0, length < 4 ? length : 4));
  ApplyE1CommandEffect(b, cmd, ch, data, length);
  ApplyToneCommand(b, cmd, ch, data, length);
  ApplySs7CommandEffect(b, cmd, ch, data, length);
  ApplyLapdCommand(b, cmd, ch, data, length);
  for (const FlagCmd& f : kFlagCmds) {
    if (f.cmd != cmd) continue;
    const int64_t v = LittleEndian(data, length, 0, length < 4 ? length : 4);
    for (uint32_t type : f.types) {
      if (type != 0) StoreValue(b, ch, FlagKey(type), v);
    }
  }
  ChannelState* state = StateOf(b, ch);
  if (state == nullptr) return;
  ChannelState& c = *state;
  const int32_t ch_type = b.cfg.channels[ch].ch_type;
  switch (cmd) {
    case BCMD_PICKUP:
    case BCMD_HANGUP:
      c.off_hook = cmd == BCMD_PICKUP;
      // Taking the line answers the ring; a hook-switch line reports the
      // switch the command just moved.
      if (c.off_hook) StoreValue(b, ch, "HwGetRingFlag", 0);
      if (ch_type == 21) StoreValue(b, ch, "HwGetHookFlag", c.off_hook ? 1 : 0);
      break;
    case BCMD_STATION_RING_ON:
      c.ringing = true;
      c.ring_on_phase = true;
      c.first_burst_done = false;
      c.ring_phase_ticks = 0;
      c.ring_cycles = 0;
      break;
    case BCMD_STATION_RING_OFF:
      c.ringing = false;
      break;
    case BCMD_STATION_RING_PERIOD:
      if (length >= 4) {
        c.ring_on_ticks = static_cast<uint16_t>(LittleEndian(data, length, 0, 2));
        c.ring_off_ticks = static_cast<uint16_t>(LittleEndian(data, length, 2, 2));
        if (c.ring_on_ticks == 0) c.ring_on_ticks = 1;
        if (c.ring_off_ticks == 0) c.ring_off_ticks = 1;
      }
      break;
    case BCMD_DTMF_TIMES:
      if (length >= 4) {
        StoreValue(b, ch, "HwGetTxDtmfPara:on", LittleEndian(data, length, 0, 2));
        StoreValue(b, ch, "HwGetTxDtmfPara:off", LittleEndian(data, length, 2, 2));
      }
      break;
    case BCMD_TX_DTMF_DIGIT:
      // The DSP sends the digit with the on and off time of now; message 3
      // follows once both have gone out on the line.
      if (length >= 1) QueueDtmfDigit(b, ch, data[0]);
      break;
    case BCMD_FLASH:
      AddTimedMsg(b, MsToTicks(b, LittleEndian(data, length, 0, 2)), 28, ch, nullptr, 0);
      break;
    case BCMD_START_TONE:
      c.tone_on = true;
      StartLineTone(b, ch, data, length);
      break;
    case BCMD_STOP_TONE:
      c.tone_on = false;
      StopLineTone(b, ch);
      EnqueueMsg(b, 39, ch, nullptr, 0);
      break;
    case BCMD_RX_DTMF_ON:
    case BCMD_RX_DTMF_OFF:
      StoreValue(b, ch, "RxDtmf", cmd == BCMD_RX_DTMF_ON ? 1 : 0);
      SwitchDtmfReceiver(b, ch, cmd == BCMD_RX_DTMF_ON);
      break;
    case BCMD_START_RX_FSK:
      StartFskReceiver(b, ch);
      break;
    case BCMD_STOP_RX_FSK:
      StopFskReceiver(b, ch);
      break;
    case BCMD_TX_R2:
      StartR2Signal(b, ch, data, length);
      break;
    case BCMD_STOP_TX_R2:
      StopR2Signal(b, ch);
      break;
    case BCMD_R2_RX_MODE:
      SetR2Receiver(b, ch, data, length);
      break;
    case BCMD_TX_CAS:
      if (length >= 1) SendLineCas(b, ch, data[0]);
      break;
    case BCMD_IGNORE_LINE_VOLTAGE:
      StoreValue(b, ch, "HwGetIgnoreLineVoltageFlag", LittleEndian(data, length, 0, 1));
      break;
    case BCMD_FAX_MODEM_RESET:
      FaxModemResetCommand(b, ch, data, length);
      break;
    default:
      break;
  }
}

namespace hand {

int32_t HwSendMsgToSys(uint8_t cmd, uint32_t board, uint16_t ch, uint16_t length, const void* data, void* lock) {
  // The data is the caller's and read during the call only: copy it first.
  std::vector<uint8_t> bytes;
  const bool data_ok = length == 0 || data != nullptr;
  if (length != 0 && data != nullptr) {
    bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  }
  int32_t result = 0;
  std::optional<int32_t> injected = TakeCmdResult(cmd, board, ch);
  {
    std::lock_guard<std::mutex> lk(g_sim.mu);
    Board* b = BoardAt(board);
    const bool usable = b != nullptr && b->open && !b->unplugged && data_ok && (ChannelValid(*b, ch) || ch == 0);
    if (injected) {
      result = *injected;
    } else {
      result = usable ? 1 : 0;
      if (usable) ApplyCommandEffect(*b, cmd, ch, bytes.data(), static_cast<uint16_t>(bytes.size()));
    }
  }
  LogCommand(cmd, board, ch, length, bytes.empty() ? nullptr : bytes.data(), lock != nullptr, result);
  return result;
}

int32_t HwStartCallerIdReceiver(uint32_t board, int32_t ch) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || !ChannelValid(*b, ch)) return 0;
  StartCallerIdReceiver(*b, static_cast<uint16_t>(ch));
  return 1;
}

int32_t HwCloseCallerIdReceiver(uint32_t board, int32_t ch) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || !ChannelValid(*b, ch)) return 0;
  StopCallerIdReceiver(*b, static_cast<uint16_t>(ch));
  return 1;
}

int32_t HwGetFlag(uint32_t board, int32_t ch, uint32_t type, int32_t* value) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || value == nullptr) return -1;
  *value = static_cast<int32_t>(ValueOr(*b, ch, FlagKey(type), 0));
  return 0;
}

int32_t HwSetFlag(uint32_t board, int32_t ch, uint32_t type, int32_t value, int32_t extra) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  StoreValue(*b, ch, FlagKey(type), value);
  StoreValue(*b, ch, "HwSetFlag:extra:" + std::to_string(type), extra);
  return 1;
}

}  // namespace hand
}  // namespace sim
