// The Sim control interface: board shape and life, ticks, the line side and
// the value store (the logs' part is in sim_log.cpp).
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "include/vxq_j8/hwsim.h"
#include "modules/hwsim/sim_lapd.h"
#include "modules/hwsim/sim_spy.h"
#include "modules/hwsim/sim_log.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

using sim::Board;
using sim::g_sim;

namespace {

using Lock = std::lock_guard<std::mutex>;

// Runs fn on the board under the simulator's lock; def when out of range.
template <class R, class Fn>
R OnBoard(int32_t board, R def, Fn fn) {
  Lock lk(g_sim.mu);
  Board* b = sim::BoardAt(board);
  return b == nullptr ? def : fn(*b);
}

uint64_t Inject(int32_t board, uint8_t type, int32_t ch, const void* data, uint16_t length) {
  if (ch < 0 || ch > 0xffff || length > HW_BOARD_MSG_DATA_MAX || (length != 0 && data == nullptr)) return 0;
  return OnBoard<uint64_t>(board, 0,
                           [&](Board& b) { return sim::EnqueueMsg(b, type, static_cast<uint16_t>(ch), data, length); });
}

uint64_t InjectU8(int32_t board, uint8_t type, int32_t ch, uint8_t v) { return Inject(board, type, ch, &v, 1); }

uint64_t InjectU16(int32_t board, uint8_t type, int32_t ch, uint16_t v) {
  const uint8_t data[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return Inject(board, type, ch, data, 2);
}

std::string CapKey(const char* base, int32_t ch) {
  if (ch == -1) return std::string("Board") + base;
  if (ch == -2) return base;
  return std::string(base) + "." + std::to_string(ch);
}

void ApplyLive(Board& b, const std::string& key, const std::string& value) {
  if (!b.open) return;
  // Keys that fill the value store reach an open board's values too.
  const bool is_value = (key.size() > 6 && strncasecmp(key.c_str(), "Value.", 6) == 0) ||
                        strncasecmp(key.c_str(), "PcmChCallType", 13) == 0;
  if (is_value) {
    sim::BoardConfig scratch;
    sim::ApplyBoardKey(scratch, key, value);
    for (const auto& [k, v] : scratch.values) b.values[k] = v;
  }
  sim::ApplyBoardKey(b.cfg, key, value);
  sim::SizeChannelState(b);
}

}  // namespace

SIM_API void SimReset(void) {
  {
    Lock lk(g_sim.mu);
    for (Board& b : g_sim.boards) {
      sim::ResetBoardRuntime(b);
      auto fresh = std::make_unique<Board>();
      std::swap(b, *fresh);
    }
    g_sim.callback = nullptr;
    for (int i = 0; i < 4; ++i) g_sim.version[i] = sim::kBuiltVersion[i];
    sim::ResetLineXc();
  }
  sim::StopAllIpDsp();
  sim::ResetDspModels();
  sim::ResetLapd();
  sim::ResetSpy();
  sim::ResetLogs(true);
}

SIM_API void SimSetDllVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
  Lock lk(g_sim.mu);
  g_sim.version[0] = major;
  g_sim.version[1] = minor;
  g_sim.version[2] = build;
  g_sim.version[3] = revision;
}

SIM_API int32_t SimSetBoardValue(int32_t board, const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return -1;
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    // Tried on a copy first, so a bad key changes nothing.
    sim::BoardConfig trial = b.open ? b.cfg : sim::DefaultBoardConfig();
    if (!b.open) {
      for (const auto& [k, v] : b.test_keys) sim::ApplyBoardKey(trial, k, v);
    }
    if (!sim::ApplyBoardKey(trial, key, value)) return -1;
    b.test_keys.emplace_back(key, value);
    ApplyLive(b, key, value);
    return 0;
  });
}

SIM_API int32_t SimConfigureBoard(int32_t board, const char* preset, int32_t channels) {
  if (SimSetBoardValue(board, "Preset", preset) != 0) return -1;
  if (channels > 0 && SimSetBoardValue(board, "Channels", std::to_string(channels).c_str()) != 0) return -1;
  return 0;
}

SIM_API int32_t SimSetCap(int32_t board, int32_t channel, uint32_t code, int32_t value) {
  if (channel < -2) return -1;
  char item[32];
  std::snprintf(item, sizeof item, "0x%x:%d", code, value == 0 ? 1 : value);
  return SimSetBoardValue(board, CapKey(value == 0 ? "CapsRemove" : "CapsAdd", channel).c_str(), item);
}

SIM_API int32_t SimSetChType(int32_t board, int32_t channel, int32_t ch_type) {
  if (channel < -2 || channel == -1) return -1;
  return SimSetBoardValue(board, CapKey("ChType", channel).c_str(), std::to_string(ch_type).c_str());
}

SIM_API int32_t SimFailInit(int32_t board, int32_t count, const char* text) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    b.fail_init_count = count;
    b.fail_init_text = text != nullptr ? text : "";
    return 0;
  });
}

SIM_API int32_t SimSetBoardState(int32_t board, int32_t state) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    b.state_override = state < 0 ? -1 : state;
    return 0;
  });
}

SIM_API int32_t SimUnplug(int32_t board) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    b.unplugged = true;
    b.open = false;
    sim::ResetBoardRuntime(b);
    return 0;
  });
}

SIM_API int32_t SimReplug(int32_t board, uint32_t serial, int32_t bus, int32_t device) {
  if (serial != 0) SimSetBoardValue(board, "Serial", std::to_string(serial).c_str());
  if (bus >= 0) SimSetBoardValue(board, "Bus", std::to_string(bus).c_str());
  if (device >= 0) SimSetBoardValue(board, "Device", std::to_string(device).c_str());
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    b.unplugged = false;
    return 0;
  });
}

SIM_API int32_t SimIsBoardOpen(int32_t board) {
  return OnBoard<int32_t>(board, 0, [](Board& b) { return b.open && !b.unplugged ? 1 : 0; });
}

SIM_API uint32_t SimGetInitCount(int32_t board) {
  return OnBoard<uint32_t>(board, 0, [](Board& b) { return b.init_count; });
}

SIM_API uint32_t SimGetCloseCount(int32_t board) {
  return OnBoard<uint32_t>(board, 0, [](Board& b) { return b.close_count; });
}

SIM_API int32_t SimGetInitArgs(int32_t board, uint32_t* tick_ms, uint32_t* irq, uint32_t* clock_flag, char* path,
                               uint32_t path_size) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    if (!b.initialised_once) return -1;
    if (tick_ms != nullptr) *tick_ms = b.init_tick_ms;
    if (irq != nullptr) *irq = b.init_irq;
    if (clock_flag != nullptr) *clock_flag = b.init_clock;
    if (path != nullptr && path_size != 0) std::snprintf(path, path_size, "%s", b.init_path.c_str());
    return 0;
  });
}

SIM_API int32_t SimSetEeprom(int32_t board, const void* data, uint32_t length) {
  if (data == nullptr || length > sim::kEepromSize) return -1;
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    std::memcpy(b.eeprom, data, length);
    return 0;
  });
}

SIM_API int32_t SimGetEeprom(int32_t board, void* data, uint32_t length) {
  if (data == nullptr || length > sim::kEepromSize) return -1;
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    std::memcpy(data, b.eeprom, length);
    return 0;
  });
}

SIM_API int32_t SimFailEeprom(int32_t board, int32_t fail) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    b.eeprom_fail = fail != 0;
    return 0;
  });
}

SIM_API uint32_t SimGetSerialNo(int32_t board) {
  return OnBoard<uint32_t>(
      board, 0, [&](Board& b) { return b.cfg.serial != 0 ? b.cfg.serial : 1000u + static_cast<uint32_t>(board); });
}

SIM_API int32_t SimSetTickMode(int32_t board, int32_t mode) {
  if (mode < SIM_TICK_REALTIME || mode > SIM_TICK_FROZEN || board >= sim::kMaxBoards || board < -1) return -1;
  Lock lk(g_sim.mu);
  for (int32_t i = 0; i < sim::kMaxBoards; ++i) {
    if (board >= 0 && i != board) continue;
    Board& b = g_sim.boards[i];
    if (mode == SIM_TICK_REALTIME && sim::TickModeOf(b) != SIM_TICK_REALTIME) {
      b.rt_base = std::chrono::steady_clock::now();
      b.rt_produced = 0;
    }
    b.tick_mode_test = mode;
  }
  return 0;
}

SIM_API int32_t SimGetTickMode(int32_t board) {
  return OnBoard<int32_t>(board, -1, [](Board& b) { return sim::TickModeOf(b); });
}

SIM_API int32_t SimQueueTicks(int32_t board, uint32_t n) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    b.manual_ticks += n;
    return 0;
  });
}

SIM_API int32_t SimSetTickCount(int32_t board, uint32_t count) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    if (b.open) {
      b.tick_count = count;
    } else {
      b.tick_start = count;
      b.tick_start_set = true;
    }
    return 0;
  });
}

SIM_API uint32_t SimGetTickCount(int32_t board) {
  return OnBoard<uint32_t>(board, 0, [](Board& b) { return b.tick_count; });
}

SIM_API uint64_t SimGetTicksProduced(int32_t board) {
  return OnBoard<uint64_t>(board, 0, [](Board& b) { return b.ticks_produced; });
}

SIM_API uint64_t SimGetIsrCount(int32_t board) {
  return OnBoard<uint64_t>(board, 0, [](Board& b) { return b.isr_count; });
}

SIM_API uint64_t SimInjectMsg(int32_t board, uint8_t type, uint16_t channel, const void* data, uint16_t length) {
  return Inject(board, type, channel, data, length);
}

SIM_API uint64_t SimDtmfDigit(int32_t board, int32_t channel, char digit) {
  const uint64_t seq = InjectU8(board, 4, channel, static_cast<uint8_t>(digit));
  // The board's own stops follow the digit.
  if (seq != 0) OnBoard<int>(board, 0, [&](Board& b) {
      sim::OnLineDigit(b, static_cast<uint16_t>(channel), digit);
      return 0;
    });
  return seq;
}

SIM_API uint64_t SimDtmfDigitForHandler(int32_t board, int32_t channel, char digit, int32_t flag) {
  return InjectU8(board, flag != 0 ? 5 : 6, channel, static_cast<uint8_t>(digit));
}

SIM_API uint64_t SimMfDigit(int32_t board, int32_t channel, uint8_t digit) {
  return InjectU8(board, 64, channel, digit);
}

SIM_API uint64_t SimBargeIn(int32_t board, int32_t channel, int32_t voice) {
  const uint64_t seq = InjectU8(board, 10, channel, voice != 0 ? 1 : 0);
  if (seq != 0) OnBoard<int>(board, 0, [&](Board& b) {
      sim::OnLineVoice(b, static_cast<uint16_t>(channel), voice != 0);
      return 0;
    });
  return seq;
}

SIM_API uint64_t SimFskBytes(int32_t board, int32_t channel, const void* data, uint16_t length) {
  return Inject(board, 1, channel, data, length);
}

SIM_API uint64_t SimFskEnd(int32_t board, int32_t channel) { return Inject(board, 2, channel, nullptr, 0); }

SIM_API uint64_t SimToneReport(int32_t board, int32_t channel, int32_t report, const void* data, uint16_t length) {
  if (report != 40 && report != 46) return 0;
  return Inject(board, report == 40 ? 9 : 37, channel, data, length);
}

SIM_API uint64_t SimCallerIdFrame(int32_t board, int32_t channel, const void* data, uint16_t length) {
  return Inject(board, 31, channel, data, length);
}

SIM_API uint64_t SimLineVoltage(int32_t board, int32_t channel, uint8_t voltage, uint8_t polarity) {
  if (channel < 0) return 0;
  const uint8_t data[2] = {voltage, polarity};
  return OnBoard<uint64_t>(board, 0, [&](Board& b) {
    sim::StoreValue(b, channel, "LineVoltage", voltage);
    sim::StoreValue(b, channel, "HwGetPolarRvrs", polarity);
    return sim::EnqueueMsg(b, 30, static_cast<uint16_t>(channel), data, 2);
  });
}

SIM_API int32_t SimLineScript(int32_t board, int32_t channel, const uint8_t* pairs, uint32_t count, int32_t repeat) {
  if (count != 0 && pairs == nullptr) return -1;
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    sim::ChannelState* c = sim::StateOf(b, channel);
    if (c == nullptr) return -1;
    c->line_script.clear();
    for (uint32_t i = 0; i < count; ++i) c->line_script.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
    c->script_pos = 0;
    c->script_repeat = repeat != 0;
    return 0;
  });
}

SIM_API uint64_t SimEmSignal(int32_t board, int32_t channel, uint8_t signal) {
  return InjectU8(board, 51, channel, signal);
}

SIM_API uint64_t SimR2SendEnded(int32_t board, int32_t channel) { return Inject(board, 16, channel, nullptr, 0); }

SIM_API uint64_t SimR2Tone(int32_t board, int32_t channel, uint8_t signal) {
  return InjectU8(board, 17, channel, signal);
}

SIM_API uint64_t SimR2ToneStop(int32_t board, int32_t channel) { return Inject(board, 18, channel, nullptr, 0); }

SIM_API uint64_t SimCasBits(int32_t board, int32_t channel, uint8_t abcd) { return InjectU8(board, 19, channel, abcd); }

SIM_API uint64_t SimChannelStatus(int32_t board, int32_t channel, uint16_t status) {
  return InjectU16(board, 61, channel, status);
}

SIM_API uint64_t SimFaxState(int32_t board, int32_t channel, uint16_t state) {
  return InjectU16(board, 32, channel, state);
}

SIM_API uint64_t SimPcmLinkStatus(int32_t board, int32_t link, uint16_t status) {
  return InjectU16(board, 15, link, status);
}

SIM_API uint64_t SimPcm32LineState(int32_t board, int32_t channel, uint16_t state) {
  return InjectU16(board, 65, channel, state);
}

SIM_API uint64_t SimTapQuality(int32_t board, int32_t channel, uint8_t up, uint8_t down, uint8_t divisor) {
  const uint8_t data[3] = {up, down, divisor};
  return Inject(board, 62, channel, data, 3);
}

SIM_API uint64_t SimTapVoltageState(int32_t board, int32_t channel, uint8_t state) {
  return InjectU8(board, 63, channel, state);
}

SIM_API int32_t SimStationScript(int32_t board, int32_t channel, const char* text) {
  if (text == nullptr) return -1;
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    sim::ChannelState* c = sim::StateOf(b, channel);
    if (c == nullptr) return -1;
    return sim::ParseStationScript(text, b.ticks_produced, &c->station.script) ? 0 : -1;
  });
}

SIM_API uint32_t SimStationScriptLeft(int32_t board, int32_t channel) {
  return OnBoard<uint32_t>(board, 0, [&](Board& b) {
    sim::ChannelState* c = sim::StateOf(b, channel);
    return c == nullptr ? 0u : static_cast<uint32_t>(c->station.script.size());
  });
}

SIM_API uint64_t SimStationMsg(int32_t board, int32_t channel, char type, const void* data, uint16_t length) {
  const uint8_t code = type == '.' ? 46 : type == '/' ? 47 : type == '0' ? 48 : type == '1' ? 49 : 0;
  if (code == 0 || channel < 0 || length > HW_BOARD_MSG_DATA_MAX || (length != 0 && data == nullptr)) return 0;
  return OnBoard<uint64_t>(board, 0, [&](Board& b) {
    if (sim::ChannelState* c = sim::StateOf(b, channel)) {
      sim::RecordStationBytes(*c, static_cast<const uint8_t*>(data), length);
    }
    return sim::EnqueueMsg(b, code, static_cast<uint16_t>(channel), data, length);
  });
}

SIM_API uint64_t SimBoardDisconnected(int32_t board) { return Inject(board, 60, 0, nullptr, 0); }

SIM_API int32_t SimSetRing(int32_t board, int32_t channel, int32_t on) {
  return SimSetValue(board, channel, "HwGetRingFlag", on != 0 ? 1 : 0);
}

SIM_API int32_t SimSetHook(int32_t board, int32_t channel, int32_t off_hook) {
  return SimSetValue(board, channel, "HwGetHookFlag", off_hook != 0 ? 1 : 0);
}

SIM_API int32_t SimSetPolarity(int32_t board, int32_t channel, int32_t polarity) {
  return SimSetValue(board, channel, "HwGetPolarRvrs", polarity);
}

SIM_API uint32_t SimPendingMsgs(int32_t board) {
  return OnBoard<uint32_t>(board, 0, [](Board& b) { return static_cast<uint32_t>(b.queue.size()); });
}

SIM_API int32_t SimSetValue(int32_t board, int32_t channel, const char* key, int64_t value) {
  if (key == nullptr || channel < -1) return -1;
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    // Kept for the next opening too, so a test may set it before the start.
    b.test_values[{channel, key}] = value;
    sim::StoreValue(b, channel, key, value);
    return 0;
  });
}

SIM_API int32_t SimGetValue(int32_t board, int32_t channel, const char* key, int64_t* value) {
  if (key == nullptr || value == nullptr) return 0;
  return OnBoard<int32_t>(board, 0, [&](Board& b) { return sim::LookupValue(b, channel, key, value) ? 1 : 0; });
}

SIM_API int32_t SimIsOffHook(int32_t board, int32_t channel) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    sim::ChannelState* c = sim::StateOf(b, channel);
    return c == nullptr ? -1 : (c->off_hook ? 1 : 0);
  });
}

SIM_API int32_t SimIsRinging(int32_t board, int32_t channel) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    sim::ChannelState* c = sim::StateOf(b, channel);
    return c == nullptr ? -1 : (c->ringing ? 1 : 0);
  });
}

SIM_API uint32_t SimGetRingCycles(int32_t board, int32_t channel) {
  return OnBoard<uint32_t>(board, 0, [&](Board& b) {
    sim::ChannelState* c = sim::StateOf(b, channel);
    return c == nullptr ? 0u : c->ring_cycles;
  });
}

SIM_API int32_t SimIsToneOn(int32_t board, int32_t channel) {
  return OnBoard<int32_t>(board, -1, [&](Board& b) {
    sim::ChannelState* c = sim::StateOf(b, channel);
    return c == nullptr ? -1 : (c->tone_on ? 1 : 0);
  });
}
