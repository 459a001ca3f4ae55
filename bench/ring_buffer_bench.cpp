// Throughput of the two queues on the paths the board poll thread and the
// event readers take: event-sized records through a record ring, and
// messages through a FIFO.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/msg_fifo.h"
#include "frame/ring_buffer.h"

namespace {

// Records of 36 and 56 body bytes, the sizes of the event records; the ring
// stays short of full so every put succeeds and the wrap is taken regularly.
void BM_RingRecordPutGet(benchmark::State& state) {
  const auto body = static_cast<uint32_t>(state.range(0));
  char text[300];
  vxq::RingBuffer* ring = vxq::RingBufCreate("bench", 32768, text, sizeof text);
  std::vector<uint8_t> rec(vxq::kRecordHeadSize + body, 0x5A);
  vxq::RingBufMakeRecordHead(rec.data(), 1, 0, static_cast<uint16_t>(body));
  const auto n = static_cast<uint32_t>(rec.size());
  uint8_t out[128];
  for (auto _ : state) {
    if (vxq::RingBufPutRecord(ring, n, rec.data()) == 0) state.SkipWithError("ring full");
    uint8_t* got = vxq::RingBufGetRecord(ring);
    std::memcpy(out, got, n);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * n);
  vxq::RingBufFree(ring);
}
BENCHMARK(BM_RingRecordPutGet)->Arg(36)->Arg(56);

// A burst of records in, then all out: the queue as it fills between reads.
void BM_RingRecordBurst(benchmark::State& state) {
  const auto body = static_cast<uint32_t>(state.range(0));
  char text[300];
  vxq::RingBuffer* ring = vxq::RingBufCreate("bench", 32768, text, sizeof text);
  std::vector<uint8_t> rec(vxq::kRecordHeadSize + body, 0x5A);
  vxq::RingBufMakeRecordHead(rec.data(), 1, 0, static_cast<uint16_t>(body));
  const auto n = static_cast<uint32_t>(rec.size());
  constexpr int kBurst = 256;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) vxq::RingBufPutRecord(ring, n, rec.data());
    while (uint8_t* got = vxq::RingBufGetRecord(ring)) benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  state.SetBytesProcessed(state.iterations() * kBurst * n);
  vxq::RingBufFree(ring);
}
BENCHMARK(BM_RingRecordBurst)->Arg(36)->Arg(56);

void BM_FifoPushPop(benchmark::State& state) {
  const auto len = static_cast<uint16_t>(state.range(0));
  vxq::MsgFifo fifo;
  vxq::FifoCreate(&fifo, 256, 16384, len, "bench");
  std::vector<uint8_t> msg(len, 0xA5);
  uint8_t out[512];
  uint8_t type = 0;
  for (auto _ : state) {
    if (vxq::FIFOPush(&fifo, 1, len, msg.data()) == 0) state.SkipWithError("fifo full");
    benchmark::DoNotOptimize(vxq::FifoPop(&fifo, &type, out, sizeof out));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * len);
  vxq::FifoFree(&fifo);
}
BENCHMARK(BM_FifoPushPop)->Arg(36)->Arg(56)->Arg(272);

}  // namespace
