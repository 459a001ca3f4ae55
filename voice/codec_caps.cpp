// What each channel's board plays and records in its own codecs, read once
// at start-up from the hardware queries. The codec support tests and the
// time conversions read these flags.
#include "voice/codec_caps.h"

#include <atomic>

#include "board/hw_wrappers.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"

namespace vxq {

namespace {

template <class Fn>
void ForEachChannelOf(uint32_t board, Fn fn) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  if (b.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || b.ChArray == nullptr) return;
  for (uint32_t c = 0; c < b.ChCount; ++c) fn(board, b.ChArray[c]);
}

// Every record-capable channel of every usable board.
template <class Fn>
void ForEachRecordChannel(Fn fn) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    ForEachChannelOf(uint32_t(b), [&](uint32_t board, ChannelRecord& r) {
      if (r.Record.RecCap != 0) fn(board, r);
    });
  }
}

uint32_t Query(uint32_t board, const ChannelRecord& r, uint32_t code) {
  return static_cast<uint32_t>(HwQuery(board, static_cast<int32_t>(r.BoardCh), code));
}

void SetRecFlag(uint32_t RecordBlock::*flag, uint32_t code) {
  ForEachRecordChannel([&](uint32_t board, ChannelRecord& r) { r.Record.*flag = Query(board, r, code); });
}

}  // namespace

void InitRecCodecCaps() {
  ForEachRecordChannel([](uint32_t board, ChannelRecord& r) {
    RecordBlock& rec = r.Record;
    rec.Mp3HwKind = Query(board, r, HWCAP_HW_MP3);
    rec.GsmHwRecord = Query(board, r, HWCAP_HW_GSM);
    rec.Mp3FrameFound = 0;
    if (rec.Mp3HwKind == 1 || rec.Mp3HwKind == 2) rec.Mp3RateIndex = 1;
    if (rec.Mp3HwKind == 3) rec.Mp3RateIndex = 2;
  });
}

void InitRecG729Cap() { SetRecFlag(&RecordBlock::G729HwRecord, HWCAP_HW_G729A); }
void InitRecGsmCap() { SetRecFlag(&RecordBlock::GsmHwRecord, HWCAP_HW_GSM); }
void InitRecImaCap() { SetRecFlag(&RecordBlock::ImaHwRecord, HWCAP_HW_IMA_ADPCM); }
void InitRecOkiCap() { SetRecFlag(&RecordBlock::OkiHwRecord, HWCAP_HW_OKI_ADPCM); }

}  // namespace vxq
