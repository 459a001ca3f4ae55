// Board life and identity: open and close, the error text, readiness, the
// EEPROM section, serial number and location, and what a board and its
// channels are (type, channel count, capabilities, codec, slots).
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_log.h"
#include "modules/hwsim/sim_model.h"

namespace sim {

Simulator g_sim;

namespace {

// Flags that stay readable after the module's static objects are gone: at
// process exit the driver's poll thread may still be inside a call, and its
// own clean-up may call in after them; it then finds a module that does
// nothing.
std::atomic<bool> g_alive{false};
std::atomic<int> g_calls{0};  // calls inside the module, every thread

}  // namespace

// Of them, each thread's (a handler calling back nests them). Kept without
// thread-local storage: the module is loaded and unloaded many times in one
// process, and an unloaded module's dynamic TLS block stays behind in every
// thread, where the leak checker's scan at exit trips over it. Constant-
// initialised and trivially destructible, so usable to the very end.
struct ThreadDepth {
  std::atomic<uintptr_t> owner{0};  // pthread_self() of the thread, 0 free
  std::atomic<int> depth{0};
};

namespace {

constexpr int kThreadSlots = 256;  // threads inside the module at once
ThreadDepth g_depths[kThreadSlots];

uintptr_t Self() { return static_cast<uintptr_t>(pthread_self()); }

// The calling thread's slot; with claim, a free one when it has none (null
// when all are taken: that thread's calls are then not counted).
ThreadDepth* DepthOf(uintptr_t self, bool claim) {
  for (ThreadDepth& d : g_depths) {
    if (d.owner.load(std::memory_order_acquire) == self) return &d;
  }
  if (!claim) return nullptr;
  for (ThreadDepth& d : g_depths) {
    uintptr_t free = 0;
    if (d.owner.compare_exchange_strong(free, self, std::memory_order_acq_rel)) return &d;
  }
  return nullptr;
}

int OwnCalls() {
  const ThreadDepth* d = DepthOf(Self(), false);
  return d != nullptr ? d->depth.load(std::memory_order_relaxed) : 0;
}

struct AliveMark {
  AliveMark() {
    L();  // the logs are built first, so they are gone last
    g_alive.store(true);
  }
  ~AliveMark() {
    g_alive.store(false);
    // The state goes right after this: let the calls already inside finish.
    while (g_calls.load() > OwnCalls()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
} g_alive_mark;

}  // namespace

CallGuard::CallGuard() : depth_(DepthOf(Self(), true)) {
  g_calls.fetch_add(1);
  if (depth_ != nullptr) depth_->depth.fetch_add(1, std::memory_order_relaxed);
  alive_ = g_alive.load();
}

CallGuard::~CallGuard() {
  if (depth_ != nullptr && depth_->depth.fetch_sub(1, std::memory_order_relaxed) == 1) {
    depth_->owner.store(0, std::memory_order_release);
  }
  g_calls.fetch_sub(1);
}

Board* BoardAt(int64_t board) {
  if (board < 0 || board >= kMaxBoards) return nullptr;
  return &g_sim.boards[board];
}

int32_t TickModeOf(const Board& b) { return b.tick_mode_test >= 0 ? b.tick_mode_test : b.cfg.tick_mode; }

uint32_t ChannelCount(const Board& b) { return static_cast<uint32_t>(b.cfg.channels.size()); }

bool ChannelValid(const Board& b, int64_t ch) { return ch >= 0 && ch < static_cast<int64_t>(ChannelCount(b)); }

void SizeChannelState(Board& b) {
  for (size_t i = ChannelCount(b); i < b.ch.size(); ++i) {
    ChannelState gone;
    std::swap(gone, b.ch[i]);
    CloseIpDspSessions(gone.media);
  }
  b.ch.resize(ChannelCount(b));
}

bool HasCap(const Board& b, uint16_t ch, uint32_t code) {
  if (ch >= b.cfg.channels.size()) return false;
  const auto& caps = b.cfg.channels[ch].caps;
  auto it = caps.find(code);
  return it != caps.end() && it->second != 0;
}

ChannelState* StateOf(Board& b, int64_t ch) {
  if (!ChannelValid(b, ch)) return nullptr;
  if (b.ch.size() != ChannelCount(b)) SizeChannelState(b);
  return &b.ch[static_cast<size_t>(ch)];
}

namespace {

void CopyText(char* dst, size_t size, const std::string& src) {
  if (dst == nullptr || size == 0) return;
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

}  // namespace

namespace hand {

namespace {

int32_t InitBoard(uint32_t board, uint32_t tick_ms, uint32_t irq, uint32_t clock_flag, const char* config_path) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  ReadModuleSection(config_path);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  ++b->init_count;
  b->initialised_once = true;
  b->init_tick_ms = tick_ms;
  b->init_irq = irq;
  b->init_clock = clock_flag;
  b->init_path = config_path != nullptr ? config_path : "";
  if (b->unplugged) {
    b->err_msg = "Board " + std::to_string(board) + " is not plugged in";
    return 0;
  }
  LoadBoardConfig(*b, board, config_path);
  if (b->serial_set) b->cfg.serial = b->serial_set_value;
  if (b->fail_init_count != 0) {
    if (b->fail_init_count > 0) --b->fail_init_count;
    b->err_msg = b->fail_init_text;
    b->open = false;
    return 0;
  }
  if (b->cfg.init_fail) {
    b->err_msg = b->cfg.init_err;
    b->open = false;
    return 0;
  }
  ResetBoardRuntime(*b);
  SizeChannelState(*b);
  ResetValues(*b);
  b->tick_ms = tick_ms != 0 ? tick_ms : kDefaultTickMs;
  if (b->tick_start_set) {
    b->tick_count = b->tick_start;
    b->tick_start_set = false;
  } else {
    b->tick_count = 0;
  }
  b->open = true;
  b->err_msg.clear();
  return 1;
}

// The address the board's DSP answers at (empty: none, or not open).
std::string DspAddress(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  return b != nullptr && b->open ? b->cfg.board_ip : std::string();
}

}  // namespace

int32_t HwInitBoard(uint32_t board, uint32_t tick_ms, uint32_t irq, uint32_t clock_flag, const char* config_path) {
  StopIpDsp(board);
  const int32_t r = InitBoard(board, tick_ms, irq, clock_flag, config_path);
  if (r == 1) StartIpDsp(board, DspAddress(board));
  return r;
}

int32_t HwCloseBoard(uint32_t board) {
  {
    std::lock_guard<std::mutex> lk(g_sim.mu);
    Board* b = BoardAt(board);
    if (b == nullptr) return 0;
    ++b->close_count;
    b->open = false;
    ResetBoardRuntime(*b);
  }
  StopIpDsp(board);
  return 1;
}

int32_t HwGetBoardState(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return -1;
  if (b->state_override >= 0) return b->state_override;
  if (b->unplugged) return 2;
  if (!b->open) return 1;
  return b->cfg.not_ready;
}

int32_t HwGetErrMsg(uint32_t board, char* text) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (text == nullptr) return 0;
  CopyText(text, HW_ERR_MSG_SIZE, b != nullptr ? b->err_msg : std::string("No such board"));
  return 1;
}

int32_t HwGetDllVersion(uint32_t* major, uint32_t* minor, uint32_t* build, uint32_t* revision) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  uint32_t* out[4] = {major, minor, build, revision};
  for (int i = 0; i < 4; ++i) {
    if (out[i] != nullptr) *out[i] = g_sim.version[i];
  }
  return 1;
}

int32_t HwRdWtEeprom(uint32_t board, uint8_t write, void* buffer, uint32_t length) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || !b->open || b->unplugged || b->eeprom_fail) return 0;
  if (buffer == nullptr || length == 0 || length > kEepromSize) return 0;
  if (write != 0) {
    std::memcpy(b->eeprom, buffer, length);
  } else {
    std::memcpy(buffer, b->eeprom, length);
  }
  return 1;
}

int32_t HwSetSerialNo(uint32_t board, uint32_t serial_no) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  b->cfg.serial = serial_no;
  b->serial_set = true;
  b->serial_set_value = serial_no;
  return 1;
}

uint32_t HwGetSerialNo(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  return b->cfg.serial != 0 ? b->cfg.serial : 1000 + board;
}

int32_t HwGetDeviceLocation(uint32_t board, uint32_t* bus, uint32_t* device) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  if (bus != nullptr) *bus = static_cast<uint32_t>(b->cfg.bus);
  if (device != nullptr) *device = static_cast<uint32_t>(b->cfg.device >= 0 ? b->cfg.device : board);
  return 1;
}

int32_t HwGetMaxCh(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  return b == nullptr ? 0 : static_cast<int32_t>(ChannelCount(*b));
}

int32_t HwGetBoardType(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  return b == nullptr ? -1 : b->cfg.board_type;
}

int32_t HwGetCardType(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return -1;
  if (b->cfg.card_type >= 0) return b->cfg.card_type;
  // A board with links carries E1 unless told otherwise.
  return b->cfg.pcm_links > 0 ? 0 : b->cfg.board_type;
}

int32_t HwGetChType(uint32_t board, int32_t ch) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || !ChannelValid(*b, ch)) return -1;
  return b->cfg.channels[ch].ch_type;
}

int32_t HwGetCodecType(uint32_t board, int32_t ch) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || !ChannelValid(*b, ch)) return -1;
  return b->cfg.channels[ch].codec;
}

int32_t HwQuery(uint32_t code, uint32_t board, int32_t ch) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  int32_t answer = 0;
  if (E1Query(*b, code, ch, &answer)) return answer;
  const std::map<uint32_t, int32_t>* caps = nullptr;
  if (ch == -1) {
    caps = &b->cfg.board_caps;
  } else if (ChannelValid(*b, ch)) {
    caps = &b->cfg.channels[ch].caps;
  } else {
    return 0;
  }
  auto it = caps->find(code);
  return it == caps->end() ? 0 : it->second;
}

uint32_t HwGetBoardIdentityWord(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  if (b->cfg.identity_word >= 0) return static_cast<uint32_t>(b->cfg.identity_word);
  return (static_cast<uint32_t>(b->cfg.model_code) & 0xffu) << 10;
}

int32_t HwGetSpyFlag(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  return b == nullptr ? 0 : b->cfg.spy;
}

int32_t HwGetPcmNumber(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  return b == nullptr ? 0 : b->cfg.pcm_links;
}

int32_t HwLinkResDsp(uint32_t board, int32_t first_free_slot) {
  (void)first_free_slot;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  // The slots the board adds to the bus.
  return b->cfg.slots >= 0 ? b->cfg.slots : static_cast<int32_t>(ChannelCount(*b));
}

int32_t HwGetSlotNum(uint32_t board) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  return b->cfg.slots >= 0 ? b->cfg.slots : static_cast<int32_t>(ChannelCount(*b));
}

}  // namespace hand
}  // namespace sim
