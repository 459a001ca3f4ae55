#include "board/board_play_record.h"

#include <atomic>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/tables/board_table.h"
#include "frame/tables/shared_word.h"

namespace vxq {

namespace {

std::atomic<ChHwBlockLookup> g_lookup{nullptr};

ChHwBlocks Find(uint32_t board, int32_t ch) {
  ChHwBlocks blocks;
  ChHwBlockLookup lookup = g_lookup.load(std::memory_order_acquire);
  if (lookup == nullptr || !lookup(board, ch, &blocks)) return ChHwBlocks{};
  return blocks;
}

bool Mp3InHardware(const ChHwRecordState& r) { return r.RecCodec == kCodecMp3 && r.HwMp3Flag == 1; }
bool GsmInHardware(const ChHwRecordState& r) { return r.RecCodec == kCodecGsm && r.HwGsmFlag != 0; }
bool Recording(const ChHwRecordState& r) { return r.RecType != 0; }

// The board's module advances the play offset while the API threads read
// it, and reads the stop offset while they set it: the offsets order the
// play buffer's bytes between the two sides (see HwPlayParam), so they are
// loaded with acquire and stored with release.

// The channel's record AGC setting: kept in the record state, then handed
// to the board.
void SetChRecAgc(uint32_t board, int32_t ch, ChHwRecordState& rec, uint32_t value) {
  rec.RecAgc = value;
  SetBoardRecAGC(board, ch, static_cast<int32_t>(value));
}

}  // namespace

void SetChHwBlockLookup(ChHwBlockLookup lookup) { g_lookup.store(lookup, std::memory_order_release); }

int32_t StartBoardPlay(uint32_t board, int32_t ch, const void* buffer, uint32_t length, uint32_t startOffset,
                       int32_t codec) {
  HwPlayParam* p = Find(board, ch).play;
  if (p == nullptr) return 0;
  p->data = buffer;
  p->length = length;
  p->mode = HW_PLAY_MODE;
  p->reserved = 0xffffffffu;
  p->block_end = nullptr;
  p->zero = 0;
  StoreRelease(p->play_offset, startOffset);
  return HwStartPlay(board, ch, codec, p);
}

uint32_t GetBoardPlayOffset(uint32_t board, int32_t ch) {
  HwPlayParam* p = Find(board, ch).play;
  return p != nullptr ? LoadAcquire(p->play_offset) : 0;
}

void SetBoardStopPlayOffset(uint32_t board, int32_t ch, uint32_t offset) {
  HwPlayParam* p = Find(board, ch).play;
  if (p != nullptr) StoreRelease(p->stop_offset, offset);
}

void StartBoardRecord(uint32_t board, int32_t ch, void* buffer, uint32_t size, uint32_t x, uint32_t codec) {
  ChHwRecordState* rec = Find(board, ch).rec;
  if (rec == nullptr) return;
  uint32_t agc = BoardTable[board].AutoRecAgcSwitch;
  if (agc != kRecAgcLeftAlone) SetChRecAgc(board, ch, *rec, agc);

  if (codec == kCodecMp3 && rec->HwMp3Flag == 1) {
    HwStartMp3Record(board, ch, rec->OwnBusSlot, buffer, size, x, kCodecMp3);
    if (HwBound(board, HWF_HwSetMp3RecAGC) && HwBound(board, HWF_HwGetRecAGCSwitch)) {
      HwSetMp3RecAGC(board, ch, HwGetRecAGCSwitch(board, ch));
    }
    if (rec->BusRecNoModule != 0 && rec->RecVolume == kRecVolumeAuto) rec->RecVolume = 0;
    HwSetMp3RecVolume(board, ch, rec->RecVolume);
  } else if (codec == kCodecGsm) {
    HwStartGsmRecord(board, ch, rec->OwnBusSlot, buffer, size, x, rec->RecVolume);
  } else {
    HwStartRecord(board, ch, buffer, size, x, static_cast<int32_t>(codec));
  }
  rec->HwRecording = 1;
}

void StopBoardRecord(uint32_t board, int32_t ch) {
  ChHwRecordState* rec = Find(board, ch).rec;
  if (rec == nullptr) return;
  if (BoardTable[board].AutoRecAgcSwitch != kRecAgcLeftAlone) SetChRecAgc(board, ch, *rec, kRecAgcAtStop);
  if (Mp3InHardware(*rec)) {
    HwStopMp3Record(board, ch);
  } else if (GsmInHardware(*rec)) {
    HwStopGsmRecord(board, ch);
  } else {
    HwStopRecord(board, ch);
  }
}

int32_t SetBoardRecVolume(uint32_t board, int32_t ch, int32_t volume) {
  ChHwRecordState* rec = Find(board, ch).rec;
  if (rec == nullptr) return 0;
  rec->RecVolume = volume;
  if (Recording(*rec) && (Mp3InHardware(*rec) || GsmInHardware(*rec))) {
    if (rec->BusRecNoModule != 0 && rec->RecVolume == kRecVolumeAuto) rec->RecVolume = 0;
    return Mp3InHardware(*rec) ? HwSetMp3RecVolume(board, ch, rec->RecVolume)
                               : HwSetGsmRecVolume(board, ch, rec->RecVolume);
  }
  if (rec->BusRecNoModule != 0) rec->RecVolume = kRecVolumeAuto;
  return HwSetRecVolume(board, ch, rec->RecVolume);
}

int32_t SetBoardRecAGC(uint32_t board, int32_t ch, int32_t value) {
  ChHwRecordState* rec = Find(board, ch).rec;
  if (rec == nullptr) return 0;
  if (Mp3InHardware(*rec) && Recording(*rec)) {
    return HwBound(board, HWF_HwSetMp3RecAGC) ? HwSetMp3RecAGC(board, ch, value) : 0;
  }
  return HwBound(board, HWF_HwSetRecAGC) ? HwSetRecAGC(board, ch, value) : 0;
}

namespace {

// The MP3 function for MP3 in hardware, else the plain one; 0 without a channel.
template <class R>
R Mp3OrPlain(uint32_t board, int32_t ch, R (*mp3)(uint32_t, int32_t), R (*plain)(uint32_t, int32_t)) {
  ChHwRecordState* rec = Find(board, ch).rec;
  if (rec == nullptr) return 0;
  return Mp3InHardware(*rec) ? mp3(board, ch) : plain(board, ch);
}

}  // namespace

int32_t ChkBoardRecord(uint32_t board, int32_t ch) { return Mp3OrPlain(board, ch, HwChkMp3Record, HwChkRecord); }

uint32_t GetBoardRecOffset(uint32_t board, int32_t ch) {
  return Mp3OrPlain(board, ch, HwGetMp3RecOffset, HwGetRecOffset);
}

uint32_t GetBoardRecordedLen(uint32_t board, int32_t ch) {
  return Mp3OrPlain(board, ch, HwGetMp3RecordedLen, HwGetRecordedLen);
}

int32_t GetBoardRecAGCSwitch(uint32_t board, int32_t ch) {
  ChHwRecordState* rec = Find(board, ch).rec;
  if (rec == nullptr) return 0;
  if (Mp3InHardware(*rec)) return HwBound(board, HWF_HwGetMp3RecAGCSwitch) ? HwGetMp3RecAGCSwitch(board, ch) : 0;
  return HwBound(board, HWF_HwGetRecAGCSwitch) ? HwGetRecAGCSwitch(board, ch) : 0;
}

}  // namespace vxq
