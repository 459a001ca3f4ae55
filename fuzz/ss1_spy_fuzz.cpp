// The SS1 monitor on one monitoring board of two links: any sequence of CAS
// nibbles (board message 43), R2 messages of any length (44) and sync
// changes on the channels of a circuit pair and beside it goes through the
// state machine, the R2 logs and the number rebuild without harm; the logs
// keep their bounds and the numbers theirs.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <vector>

#include "board/hw_binding.h"
#include "e1/ss1/ss1_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "fuzz/fuzz_check.h"
#include "monitor/ss1_monitor.h"
#include "monitor/spy_tables.h"
#include "platform/debug_output.h"

namespace {

constexpr uint32_t kChannels = 60;

void Discard(const char*, void*) {}

// The board takes every command (the monitor arms DTMF and tone detection
// on its channels while they talk).
int32_t TakeCommand(uint8_t, uint32_t, uint16_t, uint16_t, const void*, void*) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);
  vxq::HwBindingTable[0].Entry[HWF_HwSendMsgToSys] = reinterpret_cast<vxq::HwEntry>(TakeCommand);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  vxq::ClearBoardTable();
  auto records = std::make_unique<vxq::ChannelRecord[]>(kChannels);
  for (uint32_t c = 0; c < kChannels; ++c) {
    vxq::ChannelRecord& r = records[c];
    r.Board = 0;
    r.BoardCh = c;
    r.AppCh = int32_t(c);
    r.ChType = vxq::SS1_CH;
    r.CallData = &r.OwnCallData;
    r.ChTickPtr = &vxq::BoardTable[0].TickCount;
    // The last channel of each link cannot hear R2.
    r.Ss1Spy.SpyCap = c % 30 == 29 ? 0 : 1;
    r.OwnCallData.ChState = vxq::kSpyWaitSync;
  }
  vxq::BoardRecord& board = vxq::BoardTable[0];
  board.ChCount = kChannels;
  board.ChArray = records.get();
  board.SpyFlag = 1;
  vxq::SetR2CountryVariant(vxq::Ss1SignalTable, in.ConsumeBool() ? vxq::kR2CountryCn : vxq::FindR2Country("itu"));
  vxq::Ss1Config.Country = in.ConsumeBool() ? vxq::kR2CountryCn : vxq::FindR2Country("itu");
  FUZZ_CHECK(vxq::AllocSs1SpyLogs() == 1);

  while (in.remaining_bytes() > 0) {
    // Mostly the pair 0 / 30, sometimes any channel.
    const uint32_t pick = in.ConsumeIntegralInRange<uint32_t>(0, 3);
    const uint32_t ch = pick == 0 ? in.ConsumeIntegralInRange<uint32_t>(0, kChannels - 1) : (pick == 1 ? 30 : 0);
    vxq::ChannelRecord* r = &records[ch];
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1: {
        const uint8_t nibble = in.ConsumeIntegral<uint8_t>();
        vxq::Ss1SpyOnEvent(vxq::SS1SPY_CAS, r, &nibble, 1);
        break;
      }
      case 2:
      case 3: {
        std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 16));
        vxq::Ss1SpyOnEvent(vxq::SS1SPY_R2, r, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
        break;
      }
      case 4:
        vxq::Ss1SpyOnEvent(in.ConsumeBool() ? vxq::SS1SPY_SYNC_LOST : vxq::SS1SPY_SYNC_FOUND, r, nullptr, 0);
        break;
      default:
        vxq::Ss1SpyOnEvent(in.ConsumeIntegral<uint8_t>(), r, nullptr, 0);
        break;
    }
    for (uint32_t c = 0; c < kChannels; ++c) {
      const vxq::CallDataBlock& b = records[c].OwnCallData;
      FUZZ_CHECK(records[c].Ss1Spy.R2LogCount <= vxq::kR2LogUsed);
      FUZZ_CHECK(b.RxPhoNumLen >= 0 && uint32_t(b.RxPhoNumLen) <= vxq::kSs1SpyNumberMax);
      FUZZ_CHECK(b.CallerIdLen <= vxq::kSs1SpyNumberMax);
    }
  }
  vxq::FreeSs1SpyLogs();
  board.ChArray = nullptr;
  board.ChCount = 0;
  return 0;
}
