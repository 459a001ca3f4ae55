// H.323 module events through the library's callback to the channel's call
// state, on 60 H.323 channels of one board (no module bound, no log open):
// an offer (token into the map, texts copied, ringing), a release (back to
// standby) and the clear (token out of the map), one channel after another.
// Reported as events a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame/config/board_config.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/config/system_config.h"
#include "ip/h323/h323_module.h"

namespace {

constexpr uint32_t kChannels = 60;

void H323EventsToChannelState(benchmark::State& state) {
  auto records = std::make_unique<vxq::ChannelRecord[]>(kChannels);
  vxq::ClearBoardTable();
  vxq::TotalBoards = 1;
  vxq::IpProtocolTypeTable[0] = 0;
  vxq::BoardRecord& board = vxq::BoardTable[0];
  board.ChCount = kChannels;
  board.ChArray = records.get();
  board.BoardState.store(vxq::BOARD_USABLE);
  vxq::TotalAppCh = int32_t(kChannels);
  if (vxq::AllocAppChTable() == 0) {
    state.SkipWithError("no channel map");
    return;
  }
  std::vector<std::string> tokens;
  for (uint32_t i = 0; i < kChannels; ++i) {
    vxq::ChannelRecord& ch = records[i];
    ch.ChType = H323_CH;
    ch.AppCh = int32_t(i);
    ch.CallData = &ch.OwnCallData;
    vxq::AppChTable[i] = vxq::AppChRecord{0, int32_t(i), vxq::APPCH_USABLE, -1, -1, -1};
    tokens.push_back("ip$127.0.0.1:1720/" + std::to_string(i));
  }
  H323EventBlock offer{};
  std::snprintf(offer.CallingNumber, sizeof offer.CallingNumber, "13900001111");
  std::snprintf(offer.RemoteAlias, sizeof offer.RemoteAlias, "far-end");
  std::snprintf(offer.CalledNumber, sizeof offer.CalledNumber, "5551234");
  H323EventBlock none{};
  uint32_t next = 0;
  for (auto _ : state) {
    const char* token = tokens[next].c_str();
    benchmark::DoNotOptimize(vxq::H323CallbackOnEvent(H323_EV_SETUP, token, &offer));
    benchmark::DoNotOptimize(vxq::H323CallbackOnEvent(H323_EV_RELEASE_COMPLETE, token, &none));
    benchmark::DoNotOptimize(vxq::H323CallbackOnEvent(H323_EV_CLEARED, token, &none));
    next = next + 1 == kChannels ? 0 : next + 1;
  }
  state.counters["events/s"] = benchmark::Counter(double(state.iterations()) * 3, benchmark::Counter::kIsRate);
  vxq::FreeAppChTable();
  vxq::ClearBoardTable();
}
BENCHMARK(H323EventsToChannelState);

}  // namespace
