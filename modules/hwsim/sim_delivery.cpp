// The board message queue, the tick clock and the delivery through the
// registered callback (HwRegisterFun, HwIsr).
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "modules/hwsim/sim_conf.h"
#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_fsk.h"
#include "modules/hwsim/sim_lapd.h"
#include "modules/hwsim/sim_spy.h"
#include "modules/hwsim/sim_log.h"
#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

// A board left unpolled for a long time gets at most this backlog of
// real-time ticks (2 s) in one go (ticks a test queued all come); the rest of the gap is skipped, as a
// board's tick interrupts are lost while nobody serves them. A larger
// backlog lets a slow host fall ever further behind: each poll would work
// off more ticks than the time it took.
constexpr uint64_t kMaxTickBacklog = 250;
// Block ends answered by more block ends (empty blocks) in one poll at most.
constexpr int kMaxMediaRounds = 16;

// The thread inside the callback, 0 none (deliveries take turns under
// deliver_mu). No thread-local storage in the module: see ThreadDepth.
std::atomic<uintptr_t> g_delivering{0};

bool DeliveringHere() { return g_delivering.load(std::memory_order_acquire) == static_cast<uintptr_t>(pthread_self()); }

SimMsg MakeMsg(uint64_t seq, uint8_t type, uint16_t ch, const void* data, uint16_t length) {
  SimMsg m;
  m.seq = seq;
  m.bytes.resize(HW_BOARD_MSG_HEAD_SIZE + length);
  m.bytes[0] = type;
  m.bytes[1] = static_cast<uint8_t>(ch);
  m.bytes[2] = static_cast<uint8_t>(ch >> 8);
  m.bytes[3] = static_cast<uint8_t>(length);
  m.bytes[4] = static_cast<uint8_t>(length >> 8);
  if (length != 0 && data != nullptr) std::memcpy(m.bytes.data() + HW_BOARD_MSG_HEAD_SIZE, data, length);
  return m;
}

void QueueMsg(Board& b, SimMsg m) {
  NoteQueued(m.seq);
  b.queue.push_back(std::move(m));
}

// The per-tick work of each channel: ring cadence (the station's and the
// exchange's) and voltage script.
void StepChannels(Board& b) {
  for (size_t i = 0; i < b.ch.size(); ++i) {
    ChannelState& c = b.ch[i];
    const uint16_t ch = static_cast<uint16_t>(i);
    if (c.ringing) {
      ++c.ring_phase_ticks;
      if (c.ring_on_phase && c.ring_phase_ticks >= c.ring_on_ticks) {
        // End of a burst: one ring cycle generated; after the first one the
        // caller-ID window opens.
        ++c.ring_cycles;
        EnqueueMsg(b, 50, ch, nullptr, 0);
        if (!c.first_burst_done) {
          c.first_burst_done = true;
          EnqueueMsg(b, 41, ch, nullptr, 0);
        }
        c.ring_on_phase = false;
        c.ring_phase_ticks = 0;
      } else if (!c.ring_on_phase && c.ring_phase_ticks >= c.ring_off_ticks) {
        c.ring_on_phase = true;
        c.ring_phase_ticks = 0;
      }
    }
    StepStation(b, ch);
    StepExchangeRing(b, ch);
    if (!c.line_script.empty()) {
      if (c.script_pos >= c.line_script.size()) {
        if (c.script_repeat) {
          c.script_pos = 0;
        } else {
          c.line_script.clear();
          c.script_pos = 0;
          continue;
        }
      }
      const auto [voltage, polarity] = c.line_script[c.script_pos++];
      StoreValue(b, ch, "LineVoltage", voltage);
      StoreValue(b, ch, "HwGetPolarRvrs", polarity);
      const uint8_t data[2] = {voltage, polarity};
      EnqueueMsg(b, 30, ch, data, 2);
    }
  }
}

void ProduceOneTick(Board& b) {
  ++b.tick_count;  // wraps at 2^32
  ++b.ticks_produced;
  const uint8_t data[4] = {static_cast<uint8_t>(b.tick_count), static_cast<uint8_t>(b.tick_count >> 8),
                           static_cast<uint8_t>(b.tick_count >> 16), static_cast<uint8_t>(b.tick_count >> 24)};
  EnqueueMsg(b, 0, 0, data, 4);
  // Timed answers (digit sent, flash sent) come after the tick they are due on.
  for (size_t i = 0; i < b.timers.size();) {
    if (b.timers[i].due <= b.ticks_produced) {
      QueueMsg(b, std::move(b.timers[i].msg));
      b.timers.erase(b.timers.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  StepChannels(b);
  StepMedia(b);
  StepLapd(b);
  if (b.cfg.spy != 0) StepSpySs7(b);
}

void ProduceTicks(Board& b) {
  uint64_t n = 0;
  switch (TickModeOf(b)) {
    case SIM_TICK_REALTIME: {
      auto elapsed = std::chrono::steady_clock::now() - b.rt_base;
      uint64_t due = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) /
                     (b.tick_ms == 0 ? kDefaultTickMs : b.tick_ms);
      n = due > b.rt_produced ? std::min(due - b.rt_produced, kMaxTickBacklog) : 0;
      b.rt_produced = due;
      break;
    }
    case SIM_TICK_PER_ISR:
      n = 1;
      break;
    case SIM_TICK_MANUAL:
    case SIM_TICK_FROZEN:
      break;
  }
  if (TickModeOf(b) != SIM_TICK_FROZEN) {
    n += b.manual_ticks;
    b.manual_ticks = 0;
  }
  for (uint64_t i = 0; i < n; ++i) ProduceOneTick(b);
}

}  // namespace

void AdvanceRawDataBoard(Board& b) {
  if (!b.open || b.unplugged) return;
  ProduceTicks(b);
  // Nobody serves such a board's interrupt: its messages are lost.
  for (const SimMsg& m : b.queue) NoteDropped(m.seq);
  b.queue.clear();
}

uint64_t EnqueueMsg(Board& b, uint8_t type, uint16_t ch, const void* data, uint16_t length) {
  uint64_t seq = g_sim.next_msg_seq++;
  QueueMsg(b, MakeMsg(seq, type, ch, data, length));
  return seq;
}

void AddTimedMsg(Board& b, uint64_t delay_ticks, uint8_t type, uint16_t ch, const void* data, uint16_t length) {
  if (delay_ticks == 0) {
    EnqueueMsg(b, type, ch, data, length);
    return;
  }
  TimedMsg t;
  t.due = b.ticks_produced + delay_ticks;
  t.msg = MakeMsg(g_sim.next_msg_seq++, type, ch, data, length);
  // Waiting for it counts from now, not from when it joins the queue.
  NoteQueued(t.msg.seq);
  b.timers.push_back(std::move(t));
}

uint64_t MsToTicks(const Board& b, uint32_t ms) {
  const uint32_t period = b.tick_ms == 0 ? kDefaultTickMs : b.tick_ms;
  return (static_cast<uint64_t>(ms) + period - 1) / period;
}

void ResetBoardRuntime(Board& b) {
  CloseIpDspSessions(b);
  for (const SimMsg& m : b.queue) NoteDropped(m.seq);
  for (const TimedMsg& t : b.timers) NoteDropped(t.msg.seq);
  b.queue.clear();
  b.timers.clear();
  b.media_calls.clear();
  ResetLapdBoard(b);
  ResetSpyBoard(b);
  ResetConferenceBoard(b);
  b.ch.clear();
  b.manual_ticks = 0;
  b.ticks_produced = 0;
  b.rt_produced = 0;
  b.rt_base = std::chrono::steady_clock::now();
}

namespace hand {

int32_t HwRegisterFun(uint32_t board, uint32_t zero, HwBoardMsgFun fun) {
  (void)zero;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  if (BoardAt(board) == nullptr) return 0;
  // One callback per module: it serves every board this module drives.
  g_sim.callback = fun;
  return 1;
}

int32_t HwIsr(uint32_t board) {
  if (board >= static_cast<uint32_t>(kMaxBoards)) return 0;
  // A handler polling again from inside the callback gets nothing: what
  // it produced waits for the next poll, and nothing deadlocks.
  if (DeliveringHere()) return 0;
  std::lock_guard<std::recursive_mutex> order(g_sim.deliver_mu);
  std::deque<SimMsg> batch;
  HwBoardMsgFun cb = nullptr;
  std::vector<MediaCall> calls;
  // The media calls of the ticks (block ends, record data) go to the driver
  // without the lock; what they answer may end a play or call again.
  for (int round = 0;; ++round) {
    {
      std::lock_guard<std::mutex> lk(g_sim.mu);
      Board& b = g_sim.boards[board];
      if (round == 0) {
        ++b.isr_count;
        if (b.open && !b.unplugged) ProduceTicks(b);
      } else {
        ApplyMediaCalls(b, calls);
      }
      calls.clear();
      if (b.open && !b.unplugged && round < kMaxMediaRounds) calls.swap(b.media_calls);
      b.media_calls.clear();
      if (calls.empty()) {
        if (b.open && !b.unplugged) {
          cb = g_sim.callback;
          if (cb != nullptr) {
            batch.swap(b.queue);
          } else {
            // Nobody listens yet: ticks are lost as on a board without an
            // interrupt handler; everything else waits.
            std::deque<SimMsg> keep;
            for (SimMsg& m : b.queue) {
              if (m.bytes[0] == 0) {
                NoteDropped(m.seq);
              } else {
                keep.push_back(std::move(m));
              }
            }
            b.queue.swap(keep);
          }
        }
        break;
      }
    }
    g_delivering.store(static_cast<uintptr_t>(pthread_self()), std::memory_order_release);
    for (MediaCall& c : calls) {
      if (c.kind == MediaCall::kBlockEnd) {
        c.result = c.block_end(board, c.ch);
      } else if (c.kind == MediaCall::kRecordData) {
        c.listen(board, c.ch, c.data.data(), static_cast<uint32_t>(c.data.size()));
      } else {
        CallIp(board, c);
      }
    }
    g_delivering.store(0, std::memory_order_release);
  }
  NoteIsr(board);
  g_delivering.store(static_cast<uintptr_t>(pthread_self()), std::memory_order_release);
  for (SimMsg& m : batch) {
    auto* msg = reinterpret_cast<BoardMsg*>(m.bytes.data());
    const uint8_t type = m.bytes[0];
    const uint16_t ch = static_cast<uint16_t>(m.bytes[1] | (m.bytes[2] << 8));
    const uint16_t len = static_cast<uint16_t>(m.bytes[3] | (m.bytes[4] << 8));
    int32_t r = cb(board, msg);
    LogDelivery(m.seq, board, type, ch, len, r);
  }
  g_delivering.store(0, std::memory_order_release);
  return static_cast<int32_t>(batch.size());
}

}  // namespace hand
}  // namespace sim
