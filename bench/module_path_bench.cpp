// Cost of the decoder module's path: decoded messages through the
// library's callback (repeat filter, E_RCV_WqnDChannel, the PBX type 5
// lamp handler) on 240 tapped channels, and the poll thread's display
// refresh of 240 channels through our module, against the 5-ms poll.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "tap/module_station_state.h"
#include "tap/wqn_decoder_module.h"

namespace {

constexpr uint32_t kChannels = 240;

struct ModuleBoard {
  ModuleBoard() {
    vxq::ClearBoardTable();
    records = std::make_unique<vxq::ChannelRecord[]>(kChannels);
    std::vector<WqnDecodeChEntry> table;
    std::vector<vxq::ChannelRecord*> channels;
    for (uint32_t c = 0; c < kChannels; ++c) {
      vxq::ChannelRecord& r = records[c];
      r.BoardCh = c;
      r.AppCh = int32_t(c);
      r.ChType = vxq::WQN_CH;
      r.CallData = &r.OwnCallData;
      r.PBXType = 5;
      r.WqnTap.WqnDecoderMode = 11;
      r.WqnTap.WqnTableIndex = uint16_t(c);
      vxq::InitModuleFilterState(r);
      vxq::InitModuleBlock(r);
      table.push_back({5, 0, uint16_t(c), 0, c + 1});
      channels.push_back(&r);
    }
    vxq::BoardRecord& b = vxq::BoardTable[0];
    b.ChCount = kChannels;
    b.ChArray = records.get();
    b.BoardState.store(vxq::BOARD_USABLE);
    b.WqnChState = 1;
    loaded = vxq::LoadWqnDecoder(table.data(), uint16_t(table.size()), channels.data()) != 0;
  }
  ~ModuleBoard() {
    vxq::UnloadWqnDecoder();
    vxq::ClearBoardTable();
  }
  std::unique_ptr<vxq::ChannelRecord[]> records;
  bool loaded = false;
};

void BM_DecodedMessageThroughTheCallback(benchmark::State& state) {
  ModuleBoard board;
  if (!board.loaded) {
    state.SkipWithError("the decoder module did not load");
    return;
  }
  // A call's lamp messages on each channel in turn, and its display.
  WqnDecodedMsg msgs[4] = {};
  const uint32_t codes[4] = {4099, 4104, 4097, 4098};
  for (int i = 0; i < 4; ++i) {
    msgs[i].code = codes[i];
    msgs[i].param1 = 3;
  }
  std::memcpy(msgs[1].data, "5550100", 8);
  msgs[1].data_length = 7;
  uint32_t n = 0;
  for (auto _ : state) {
    const uint32_t ch = (n / 4) % kChannels;
    vxq::WqnDecoderCallback(ch + 1, &msgs[n % 4], nullptr, nullptr);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodedMessageThroughTheCallback);

// One poll's display refresh of 240 channels (the poll runs every 5 ms).
void BM_OutputLcdPass240(benchmark::State& state) {
  ModuleBoard board;
  if (!board.loaded || vxq::WqnOutputLCD == nullptr) {
    state.SkipWithError("the decoder module did not load");
    return;
  }
  uint32_t tick = 0;
  for (auto _ : state) {
    ++tick;
    for (uint32_t c = 0; c < kChannels; ++c) vxq::WqnOutputLCD(uint16_t(c), tick);
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(BM_OutputLcdPass240);

}  // namespace
