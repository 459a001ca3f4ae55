#include "voice/voice_tick_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM void ServiceBoardRecord(uint32_t board) { (void)board; }
VXQ_SEAM uint32_t GetRecToFileTime(ChannelRecord* ch) {
  (void)ch;
  return 0;
}
VXQ_SEAM uint32_t GetRecByteCount(ChannelRecord* ch) {
  (void)ch;
  return 0;
}
VXQ_SEAM void StopRecToFile(ChannelRecord* ch, uint32_t flag) {
  NoteSeamCall("StopRecToFile", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(flag));
}
VXQ_SEAM uint32_t WriteRecFileData(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  (void)data;
  NoteSeamCall("WriteRecFileData", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(length));
  return 0;  // no record file to write to
}

}  // namespace vxq
