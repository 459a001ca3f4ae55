// The channel check at the head of nearly every export, and the start-up
// build of the largest channel map (20000 channels, duplicate check included).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/config/system_config.h"

namespace {

void SetUpBoards(uint32_t channels) {
  vxq::ClearBoardTable();
  vxq::TotalBoards = 1;
  vxq::BoardTable[0].BoardState.store(vxq::BOARD_USABLE);
  vxq::BoardTable[0].ChCount = channels;
}

std::string WriteMap(int total) {
  char path[] = "/tmp/vxq-appch-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  std::ofstream(path) << "[AppChToBoardChTable]\nTotalAppCh=" << total << "\nAppCh[0]=0,0.." << total - 1 << "\n";
  return path;
}

void CheckUsableChannel(benchmark::State& state) {
  SetUpBoards(64);
  const std::string path = WriteMap(64);
  if (vxq::ReadAppChTable(path.c_str()) == 0) state.SkipWithError("map not built");
  int32_t ch = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vxq::CheckAppCh(ch));
    ch = (ch + 1) & 63;
  }
  vxq::FreeAppChTable();
  unlink(path.c_str());
}
BENCHMARK(CheckUsableChannel);

void BuildLargestMap(benchmark::State& state) {
  SetUpBoards(vxq::kMaxAppCh);
  const std::string path = WriteMap(vxq::kMaxAppCh);
  for (auto _ : state) {
    if (vxq::ReadAppChTable(path.c_str()) == 0) state.SkipWithError("map not built");
  }
  vxq::FreeAppChTable();
  unlink(path.c_str());
}
BENCHMARK(BuildLargestMap)->Unit(benchmark::kMillisecond);

}  // namespace
