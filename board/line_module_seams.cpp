#include "board/line_module_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM void OnEmCasMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length) {
  (void)data;
  (void)length;
  NoteSeamCall("OnEmCasMsg", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(type));
}
VXQ_SEAM void OnStationHookEvent(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("OnStationHookEvent", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void DetectHookAndFlash(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("DetectHookAndFlash", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void EmChCallProc(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("EmChCallProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void LineVoltageOnTimer(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("LineVoltageOnTimer", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void PolarRvrsOnEvent(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("PolarRvrsOnEvent", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void KewlStartOnTimer(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("KewlStartOnTimer", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void RecChCallProc(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("RecChCallProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void StationChCallProc(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("StationChCallProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void HookSwitchChCallProc(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("HookSwitchChCallProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}

}  // namespace vxq
