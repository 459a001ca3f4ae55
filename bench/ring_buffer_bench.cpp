// Throughput of the two queues on the paths the board poll thread and the
// event readers take: event-sized records through a record ring, and
// messages through a FIFO.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame/queues/msg_fifo.h"
#include "frame/queues/ring_buffer.h"

namespace {

// A ring of the event queues' size and one record of the benchmark's body size.
struct RecordRing {
  explicit RecordRing(const benchmark::State& state)
      : ring(vxq::RingBufCreate("bench", 32768, text, sizeof text)),
        rec(vxq::kRecordHeadSize + static_cast<size_t>(state.range(0)), 0x5A),
        n(static_cast<uint32_t>(rec.size())) {
    vxq::RingBufMakeRecordHead(rec.data(), 1, 0, static_cast<uint16_t>(state.range(0)));
  }
  ~RecordRing() { vxq::RingBufFree(ring); }
  RecordRing(const RecordRing&) = delete;
  RecordRing& operator=(const RecordRing&) = delete;

  char text[300] = {};
  vxq::RingBuffer* ring;
  std::vector<uint8_t> rec;
  uint32_t n;
};

// Records of 36 and 56 body bytes, the sizes of the event records; the ring
// stays short of full so every put succeeds and the wrap is taken regularly.
void BM_RingRecordPutGet(benchmark::State& state) {
  RecordRing r(state);
  uint8_t out[128];
  for (auto _ : state) {
    if (vxq::RingBufPutRecord(r.ring, r.n, r.rec.data()) == 0) state.SkipWithError("ring full");
    uint8_t* got = vxq::RingBufGetRecord(r.ring);
    std::memcpy(out, got, r.n);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * r.n);
}
BENCHMARK(BM_RingRecordPutGet)->Arg(36)->Arg(56);

// A burst of records in, then all out: the queue as it fills between reads.
void BM_RingRecordBurst(benchmark::State& state) {
  RecordRing r(state);
  constexpr int kBurst = 256;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) vxq::RingBufPutRecord(r.ring, r.n, r.rec.data());
    while (uint8_t* got = vxq::RingBufGetRecord(r.ring)) benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  state.SetBytesProcessed(state.iterations() * kBurst * r.n);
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
