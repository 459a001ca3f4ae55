// Cost of the export frame: with logging off an export should spend nothing
// on its line beyond reading LogMode.
#include <benchmark/benchmark.h>

#include "frame/api/api_call.h"
#include "frame/api/api_open.h"
#include "frame/logs/log_mode.h"

namespace {

int32_t FramedExport(int32_t ch, int32_t value) {
  vxq::ApiCall call(vxq::ChLine(ch), "<API> FramedExport(%d, %d): ", ch, value);
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(value + ch);
}

void RunFramedExport(benchmark::State& state) {
  vxq::SetApiEnabled(1);
  vxq::LogMode.store(static_cast<uint32_t>(state.range(0)));
  int32_t ch = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FramedExport(ch++ & 63, 7));
  vxq::LogMode.store(0);
  vxq::SetApiEnabled(0);
}
// 0: logging off; 3: head and result formed, then dropped.
BENCHMARK(RunFramedExport)->Arg(0)->Arg(3);

void WriteChannelLine(benchmark::State& state) {
  vxq::LogMode.store(3);
  for (auto _ : state) benchmark::DoNotOptimize(vxq::WriteChApiLog(12, "<API> Line(12): return=OK"));
  vxq::LogMode.store(0);
}
BENCHMARK(WriteChannelLine);

}  // namespace
