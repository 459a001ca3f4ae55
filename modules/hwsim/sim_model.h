// The simulator's model of its boards: configuration, channel line state,
// message queue and tick clock. One instance per loaded copy of the module.
//
// Locking: g_sim.mu guards every board; the logs have a lock of their own
// (sim_log.h) that is never held while g_sim.mu is taken. Callbacks into
// the driver run with neither held.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "modules/contract/hw_contract.h"
#include "include/vxq_j8/hwsim.h"
#include "modules/hwsim/sim_bus.h"
#include "modules/hwsim/sim_dsp_audio.h"
#include "modules/hwsim/sim_e1.h"
#include "modules/hwsim/sim_fsk.h"
#include "modules/hwsim/sim_line_wire.h"
#include "modules/hwsim/sim_line_xc.h"
#include "modules/hwsim/sim_media.h"
#include "modules/hwsim/sim_station.h"
#include "modules/hwsim/sim_serial.h"

namespace sim {

// The version this build of the module reports (sim_exports.cpp).
extern const uint32_t kBuiltVersion[4];

inline constexpr int kMaxBoards = SIM_MAX_BOARDS;
inline constexpr uint32_t kMaxChannels = SIM_MAX_CHANNELS;
inline constexpr uint32_t kEepromSize = 8;
inline constexpr uint32_t kDefaultTickMs = 8;
// DTMF stop-character sets hold the 16 DTMF characters at most.
inline constexpr size_t kCharSetMax = 16;

struct ChannelConfig {
  int32_t ch_type = 0;
  int32_t codec = 6;
  std::map<uint32_t, int32_t> caps;  // HwCapCode -> value (absent = 0)
};

// What a board is, as the configuration file and the test describe it.
struct BoardConfig {
  std::string preset;
  int32_t board_type = 11;
  int32_t card_type = -1;  // -1: the board type
  int32_t model_code = 1;
  int64_t identity_word = -1;  // -1: model code in bits 10..17
  ChannelConfig channel_template;
  std::vector<ChannelConfig> channels;
  std::map<uint32_t, int32_t> board_caps;
  uint32_t serial = 0;  // 0: 1000 + board
  int32_t bus = 0;
  int32_t device = -1;  // -1: the board index
  int32_t slots = -1;   // -1: the channel count
  int32_t spy = 0;
  int32_t spy_fisu_ticks = 125;  // a spy board's SS7 tap: ticks between FISUs (0: only at the start)
  int32_t bus_by_channel = 0;  // the board's switch joins channels by board and channel
  int32_t pcm_links = 0;
  std::vector<PcmLinkConfig> pcm;  // links without an entry have the default (sim_e1.h)
  int32_t tick_mode = SIM_TICK_REALTIME;
  int32_t not_ready = 0;  // what HwGetBoardState reports once open
  bool init_fail = false;
  std::string init_err = "Board initialisation failed";
  std::string board_ip;  // where an IP board's DSP answers (sim_ip_dsp.h); empty: nowhere
  std::map<std::pair<int32_t, std::string>, int64_t> values;  // (channel or -1, key) -> value
};

// A message waiting for delivery: head and data, exactly as long as the
// length field says.
struct SimMsg {
  uint64_t seq = 0;
  std::vector<uint8_t> bytes;
};

struct TimedMsg {
  uint64_t due = 0;  // the board's tick ordinal at which it is queued
  SimMsg msg;
};

struct ToneDsp;   // the tone-analyser DSP (sim_tone_reports.cpp)
struct LineEcho;  // the line's echo and the echo canceller (sim_line_echo.cpp)
struct FaxModem;  // the class-1 fax modem (sim_fax_modem.cpp)

struct ChannelState {
  bool off_hook = false;  // commands 59 / 60
  bool tone_on = false;   // commands 7 / 8
  // Station ring generation (57 / 58, cadence of 110, in ticks).
  bool ringing = false;
  bool ring_on_phase = false;
  bool first_burst_done = false;
  uint32_t ring_phase_ticks = 0;
  uint32_t ring_cycles = 0;
  uint16_t ring_on_ticks = 125;
  uint16_t ring_off_ticks = 500;
  // Line voltage script, one pair per tick.
  std::vector<std::pair<uint8_t, uint8_t>> line_script;
  size_t script_pos = 0;
  bool script_repeat = false;
  std::string stop_play_chars;
  std::string stop_rec_chars;
  // Play, record and the line (sim_media.h).
  MediaState media;
  // Its slots and what it hears over the bus (sim_bus.h).
  BusState bus;
  // What the board's DSP generates and detects on the line (sim_dsp_audio.h).
  LineDsp dsp;
  LineFsk fsk;
  // The tone analyser's band measurements and reports (sim_tone_reports.h).
  std::shared_ptr<ToneDsp> tone_dsp;
  // The echo a test set on the line and the board's canceller (sim_line_echo.h).
  std::shared_ptr<LineEcho> line_echo;
  // The scripted station of a tapped-station channel (sim_station.h).
  StationState station;
  // The serial rings (sim_serial.h) and the fax modem behind them (sim_fax_modem.h).
  SerialPort serial;
  std::shared_ptr<FaxModem> fax_modem;
  // The far end when it is a peer or another line (sim_line_wire.h).
  LineWire wire;
  // Its timeslot on the line cross-connect (sim_line_xc.h).
  LineXc xc;
};

struct Board {
  BoardConfig cfg;
  std::vector<std::pair<std::string, std::string>> test_keys;      // applied after the file
  std::map<std::pair<int32_t, std::string>, int64_t> test_values;  // applied after the file's values
  bool open = false;
  bool unplugged = false;
  int32_t state_override = -1;
  int32_t fail_init_count = 0;
  std::string fail_init_text;
  std::string err_msg;
  uint32_t init_count = 0;
  uint32_t close_count = 0;
  uint32_t init_tick_ms = 0, init_irq = 0, init_clock = 0;
  std::string init_path;
  bool initialised_once = false;
  uint8_t eeprom[kEepromSize] = {};
  // HwSetSerialNo's number, kept over re-reading the configuration.
  bool serial_set = false;
  uint32_t serial_set_value = 0;
  bool eeprom_fail = false;
  // Tick clock.
  int32_t tick_mode_test = -1;  // -1: the configuration's
  uint32_t tick_count = 0;
  bool tick_start_set = false;
  uint32_t tick_start = 0;
  uint64_t ticks_produced = 0;
  uint64_t manual_ticks = 0;
  uint32_t tick_ms = kDefaultTickMs;
  std::chrono::steady_clock::time_point rt_base;
  uint64_t rt_produced = 0;
  uint64_t isr_count = 0;
  std::deque<SimMsg> queue;
  std::vector<TimedMsg> timers;
  // Calls into the driver the last ticks produced, made by HwIsr.
  std::vector<MediaCall> media_calls;
  std::vector<ChannelState> ch;
  std::map<std::pair<int32_t, std::string>, int64_t> values;
};

struct Simulator {
  std::mutex mu;
  Board boards[kMaxBoards];
  HwBoardMsgFun callback = nullptr;
  uint32_t version[4] = {kBuiltVersion[0], kBuiltVersion[1], kBuiltVersion[2], kBuiltVersion[3]};
  uint64_t next_msg_seq = 1;
  // Deliveries run one at a time, module-wide, so a board's messages keep
  // their order whichever thread polls.
  std::recursive_mutex deliver_mu;
};

extern Simulator g_sim;

// Board access under g_sim.mu; null for a board number out of range.
Board* BoardAt(int64_t board);
// The board's number.
inline int32_t BoardIndex(const Board& b) { return static_cast<int32_t>(&b - g_sim.boards); }
int32_t TickModeOf(const Board& b);
uint32_t ChannelCount(const Board& b);
bool ChannelValid(const Board& b, int64_t ch);
// The line state of a channel of the board; null when out of range.
ChannelState* StateOf(Board& b, int64_t ch);
// The channel has the capability (a non-zero value).
bool HasCap(const Board& b, uint16_t ch, uint32_t code);

// Configuration (sim_config.cpp).
bool ApplyBoardKey(BoardConfig& cfg, const std::string& key, const std::string& value);
BoardConfig DefaultBoardConfig();
void LoadBoardConfig(Board& b, uint32_t board, const char* path);
void ReadModuleSection(const char* path);
void SizeChannelState(Board& b);
bool ParseTickMode(const std::string& text, int32_t* mode);

// Values (sim_values.cpp).
bool LookupValue(const Board& b, int32_t ch, const std::string& key, int64_t* value);
int64_t ValueOr(const Board& b, int32_t ch, const std::string& key, int64_t def);
void StoreValue(Board& b, int32_t ch, const std::string& key, int64_t value);
void ResetValues(Board& b);

// Queue and clock (sim_delivery.cpp).
uint64_t EnqueueMsg(Board& b, uint8_t type, uint16_t ch, const void* data, uint16_t length);
void AddTimedMsg(Board& b, uint64_t delay_ticks, uint8_t type, uint16_t ch, const void* data, uint16_t length);
void ResetBoardRuntime(Board& b);
// A board in raw-data recording mode, polled with HwOnRecRawData only: its
// ticks and stations go on, its messages reach nobody.
void AdvanceRawDataBoard(Board& b);
uint64_t MsToTicks(const Board& b, uint32_t ms);

// The DSP loader models back to idle (sim_dsp.cpp).
void ResetDspModels();

// Command effects (sim_commands.cpp).
void ApplyCommandEffect(Board& b, uint8_t cmd, uint16_t ch, const uint8_t* data, uint16_t length);

}  // namespace sim
