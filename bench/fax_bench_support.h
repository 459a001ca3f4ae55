// What the fax send and receive benchmarks share: the line's pace at
// 14400 bit/s in fax ticks, the modem's answer texts, the bit mirror of a
// byte, the thread's CPU clock, and one soft-fax channel whose modem is
// the benchmark's fake one.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>

#include "bench/media_bench_support.h"
#include "board/hw_binding.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"

namespace vxqbench {

inline constexpr double kFaxTickSeconds = 0.024;
inline constexpr double kBytesPerFaxTick14400 = 14400.0 / 8 * kFaxTickSeconds;
inline constexpr uint32_t kFaxTicksPerTimerPass = 21;  // 500 ms of 24-ms fax ticks
inline constexpr char kModemConnect[] = "\r\nCONNECT\r\n";
inline constexpr char kModemOk[] = "\r\nOK\r\n";

// The byte with its bits in the other order (the modem's frames go out
// lowest bit first).
inline uint8_t MirrorByte(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r |= uint8_t(((b >> i) & 1) << (7 - i));
  return r;
}

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The fake modem's entries; txHeld may be left null.
struct FakeModemEntries {
  int32_t (*readRx)(uint32_t, int32_t, void*, uint32_t);
  int32_t (*writeText)(uint32_t, int32_t, const char*);
  int32_t (*writeBytes)(uint32_t, int32_t, const void*, uint32_t);
  int32_t (*writeChar)(uint32_t, int32_t, uint8_t);
  int32_t (*clearRx)(uint32_t, int32_t);
  int32_t (*clearTx)(uint32_t, int32_t);
  int32_t (*txRoom)(uint32_t, int32_t);
  int32_t (*txHeld)(uint32_t, int32_t) = nullptr;
};

// Board 0 with the one soft-fax channel of record, its modem the fake one,
// its fax ticks read from tick. ReleaseBoards undoes it.
inline void UseFakeFaxChannel(vxq::ChannelRecord* record, std::atomic<uint32_t>* tick, const FakeModemEntries& m) {
  UseBoards(1, 1, record);
  vxq::BoardHwBinding& b = vxq::HwBindingTable[0];
  b.Entry[HWF_HwReadRxBuf] = reinterpret_cast<vxq::HwEntry>(m.readRx);
  b.Entry[HWF_HwWriteTxBuf_S] = reinterpret_cast<vxq::HwEntry>(m.writeText);
  b.Entry[HWF_HwWriteTxBuf] = reinterpret_cast<vxq::HwEntry>(m.writeBytes);
  b.Entry[HWF_HwWriteTxBuf_C] = reinterpret_cast<vxq::HwEntry>(m.writeChar);
  b.Entry[HWF_HwClearRxBuf] = reinterpret_cast<vxq::HwEntry>(m.clearRx);
  b.Entry[HWF_HwClearTxBuf] = reinterpret_cast<vxq::HwEntry>(m.clearTx);
  b.Entry[HWF_HwGetTxBufRemain] = reinterpret_cast<vxq::HwEntry>(m.txRoom);
  if (m.txHeld != nullptr) b.Entry[HWF_HwGetTxBufLen] = reinterpret_cast<vxq::HwEntry>(m.txHeld);
  record->ChType = SOFTFAX_CH;
  record->FaxChFlag = 1;
  record->ChTickPtr = tick;
}

}  // namespace vxqbench
