// The station fuzz corpus replayed as one run: every committed seed through
// the fuzz program's input step (a hand-built board, each message through
// OnWqnStationMsg, the decoded state's bounds checked after each). Items are
// seeds.
#include <benchmark/benchmark.h>

#ifdef VXQ_STATION_CORPUS_DIR

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> ReadCorpus() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(VXQ_STATION_CORPUS_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

void BM_StationCorpusReplay(benchmark::State& state) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  const std::vector<std::vector<uint8_t>> seeds = ReadCorpus();
  if (seeds.empty()) {
    state.SkipWithError("no station corpus");
    return;
  }
  for (auto _ : state) {
    for (const std::vector<uint8_t>& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(seeds.size()));
}
BENCHMARK(BM_StationCorpusReplay);

}  // namespace

#endif
