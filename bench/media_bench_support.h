// What the media timer benchmarks share: usable boards over an array of
// channel records, and the codec-conversion module loaded for N channels.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "board/board_play_record.h"
#include "board/hw_binding.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "voice/codec_module.h"
#include "voice/play_engine.h"

namespace vxqbench {

// `boards` usable boards of perBoard channels each, taken from records in
// order; the board wrappers find the channels' blocks.
inline void UseBoards(int32_t boards, uint32_t perBoard, vxq::ChannelRecord* records) {
  vxq::ClearBoardTable();
  vxq::TotalBoards = boards;
  for (int32_t b = 0; b < boards; ++b) {
    vxq::BoardRecord& board = vxq::BoardTable[b];
    board.ChCount = perBoard;
    board.ChArray = records + size_t(b) * perBoard;
    board.BoardState.store(vxq::BOARD_USABLE);
  }
  vxq::SetChHwBlockLookup(&vxq::FindChHwBlocks);
}

inline void ReleaseBoards() {
  vxq::SetChHwBlockLookup(nullptr);
  for (auto& binding : vxq::HwBindingTable) binding = vxq::BoardHwBinding{};
  vxq::ClearBoardTable();
}

// The module for the channels, its working engines in GsmCodecEnable;
// false (the benchmark skipped) when it cannot load.
inline bool LoadModule(benchmark::State& state, uint32_t channels) {
  char text[vxq::kLastErrMsgSize] = "";
  if (vxq::LoadCodecModule(text) == 0) {
    state.SkipWithError(text);
    return false;
  }
  vxq::GsmCodecEnable = vxq::StreamCvtInit(int32_t(channels));
  return true;
}

inline void FreeModule() {
  vxq::WorkEnd();
  vxq::FreeCodecModule();
  vxq::GsmCodecEnable = 0;
}

}  // namespace vxqbench
