// Messages fed to circuits that take them: circuit i of each batch takes its
// message in turn; between batches, with the timing paused, the send queue
// is drained, the circuits that took their message are counted and each is
// brought back to the state that takes it again. The benchmark reports an
// error unless every message was taken.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace vxqbench {

template <class Take, class Taken, class Again, class Drain>
void TakenInBatches(benchmark::State& state, uint32_t circuits, uint32_t batch, Take take, Taken taken, Again again,
                    Drain drain) {
  uint64_t took = 0;
  uint32_t i = 0, start = 0;
  auto settle = [&] {
    drain();
    for (uint32_t k = start; k < i; ++k) {
      if (taken(k)) ++took;
      again(k);
      drain();  // what bringing it back sent
    }
    if (i == circuits) i = 0;
    start = i;
  };
  for (auto _ : state) {
    take(i);
    if (++i - start == batch || i == circuits) {
      state.PauseTiming();
      settle();
      state.ResumeTiming();
    }
  }
  settle();
  if (took != uint64_t(state.iterations())) state.SkipWithError("a message was not taken");
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace vxqbench
