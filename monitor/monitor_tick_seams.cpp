#include "monitor/monitor_tick_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {

uint32_t IsdnSpyOn = 0;
uint32_t Ss7SpyOn = 0;

VXQ_SEAM void OnSpyFrameMsg(uint32_t pcm, BoardMsg& msg) {
  NoteSeamCall("OnSpyFrameMsg", -1, -1, int32_t(pcm));
  (void)msg;
}
VXQ_SEAM void Ss1SpyOnEvent(uint32_t event, ChannelRecord* ch, const uint8_t* data, uint32_t count) {
  (void)data;
  (void)count;
  NoteSeamCall("Ss1SpyOnEvent", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void SpyOnTimer() { NoteSeamCall("SpyOnTimer", -1, -1, int32_t(0)); }
VXQ_SEAM void SetSpyPcmLinkUp(uint32_t pcm, uint8_t up) { NoteSeamCall("SetSpyPcmLinkUp", -1, int32_t(pcm), up); }

}  // namespace vxq
