// The fax engine's step per fax tick for 240 channels (eight 30-channel
// boards): idle channels, channels waiting in a modem dialogue, and
// channels reading a V.21 frame one byte a read, against the 24 ms a fax
// tick lasts (the aim: under 1 % of a core, 240 us).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/media_bench_support.h"
#include "board/hw_binding.h"
#include "fax/fax_engine.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"

namespace {

constexpr int32_t kBoards = 8;
constexpr uint32_t kPerBoard = 30;
constexpr uint32_t kChannels = kBoards * kPerBoard;

// What the fake modem hands out per read: nothing, or a frame again and again.
enum class Feed { kNothing, kFrame };
Feed g_feed = Feed::kNothing;
const uint8_t kFrameBytes[] = {0xff, 0x13, 0x80, 0x00, 0x6e, 0x64, 0x12, 0x34, 0x10, 0x03};
size_t g_pos[kChannels] = {};

int32_t ReadRx(uint32_t board, int32_t ch, void* buffer, uint32_t length) {
  if (g_feed == Feed::kNothing || length == 0) return 0;
  size_t& pos = g_pos[size_t(board) * kPerBoard + size_t(ch)];
  static_cast<uint8_t*>(buffer)[0] = kFrameBytes[pos];
  pos = (pos + 1) % sizeof kFrameBytes;
  return 1;
}
int32_t WriteText(uint32_t, int32_t, const char* text) { return int32_t(std::strlen(text)); }

struct Engine {
  std::unique_ptr<vxq::ChannelRecord[]> records{new vxq::ChannelRecord[kChannels]};
  std::atomic<uint32_t> tick{0};

  Engine() {
    vxqbench::UseBoards(kBoards, kPerBoard, records.get());
    for (int32_t b = 0; b < kBoards; ++b) {
      vxq::HwBindingTable[b].Entry[HWF_HwReadRxBuf] = reinterpret_cast<vxq::HwEntry>(&ReadRx);
      vxq::HwBindingTable[b].Entry[HWF_HwWriteTxBuf_S] = reinterpret_cast<vxq::HwEntry>(&WriteText);
    }
    for (uint32_t i = 0; i < kChannels; ++i) {
      vxq::ChannelRecord& r = records[i];
      r.Board = i / kPerBoard;
      r.BoardCh = i % kPerBoard;
      r.ChType = SOFTFAX_CH;
      r.FaxChFlag = 1;
      r.ChTickPtr = &tick;
    }
  }
  ~Engine() { vxqbench::ReleaseBoards(); }

  // Every channel in the state, at the step, its dialogue started.
  void Place(uint32_t state, uint8_t step, bool listening) {
    for (uint32_t i = 0; i < kChannels; ++i) {
      vxq::FaxRecord& f = records[i].Fax;
      f.State = state;
      f.Step = step;
      f.ModemPhase = listening ? 1 : 0;
      f.IsSender = 0;
      vxq::StartFaxTimer(f, 0, 0xfffffff);
      vxq::PrepareFaxFrame(f);
      std::memcpy(f.ReplyWindow, "         ", 10);
      f.ReplyLen = 9;
    }
  }
  void Step() {
    tick.fetch_add(3);
    for (uint32_t i = 0; i < kChannels; ++i) vxq::FaxEngineStep(&records[i]);
  }
};

void BM_FaxEngineIdle(benchmark::State& state) {
  Engine e;
  e.Place(0, 0, false);
  for (auto _ : state) e.Step();
}
BENCHMARK(BM_FaxEngineIdle);

// In S_FAX_Init waiting for the reset's answer: one empty read a channel.
void BM_FaxEngineWaitingForAReply(benchmark::State& state) {
  Engine e;
  g_feed = Feed::kNothing;
  e.Place(vxq::kFaxInit, 1, true);
  for (auto _ : state) e.Step();
}
BENCHMARK(BM_FaxEngineWaitingForAReply);

// Reading a frame byte by byte through the reader (a step that keeps
// reading: the frame reader of the receiver's DCS step).
void BM_FaxEngineReadingAFrame(benchmark::State& state) {
  Engine e;
  g_feed = Feed::kFrame;
  for (auto _ : state) {
    e.tick.fetch_add(3);
    for (uint32_t i = 0; i < kChannels; ++i) {
      vxq::FaxRecord& f = e.records[i].Fax;
      vxq::PrepareFaxFrame(f);
      vxq::StartFaxTimer(f, 0, 0xfffffff);
      benchmark::DoNotOptimize(vxq::ReadFaxFrame(&e.records[i]));
    }
  }
  g_feed = Feed::kNothing;
}
BENCHMARK(BM_FaxEngineReadingAFrame);

}  // namespace
