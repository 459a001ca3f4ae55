// A server message is outside input: before the handler reads a byte of it,
// the message must hold everything its code is read for, and an MSU must fit
// both the message and the largest MSU there is.
#include "ss7/client/ss7_handler.h"

namespace vxq {

uint16_t Ss7MinMsgLength(uint8_t code) {
  switch (code) {
    case MTP3_CmdFromL3ToL2:
      return 2 + kL2StatusBytes;
    case MTP3_MsuFromL3ToL2:
    case MTP3_L3ToL4Msu:
      return 5;  // code, link or PCM, u16 length, at least the SIO
    case GW_Switch:
    case GW_EmrgSwitch:
    case SS7_GiveTraffic:
    case SS7_TakeTraffic:
    case SS7_OutOfService:
    case SERVER_TqmExitAck:
    case SERVER_DisableClientTcpipSend:
    case SERVER_EnableClientTcpipSend:
    case SERVER_Close:
    case SS7_Ignored54:
    case SS7_SwitchGrantAsk:
    case SS7_SwitchRelease:
    case SS7_LivenessQuery:
      return 1;
    case SERVER_TqmReadyAck:
      return 3;
    case SERVER_DpcOpc:
      return 2;  // and six bytes per announced destination
    case SERVER_TUPCicPcmNo:
      return 4;
    case SERVER_DisableL4SendMsu:
    case SERVER_EnableL4SendMsu:
    case SERVER_MTP3OK:
    case SERVER_MTP3Unusuable:
    case SERVER_DisableL2SendMsu:
    case SERVER_EnableL2SendMsu:
    case SERVER_LinkReadyAck:
    case SERVER_LinkLogoutAck:
    case SS7_PcLength:
      return 2;
    case SS7_IsupCicBase:
      return 6;
    case SS7_Mtp2Status:
      return 10;
    case SS7_Mtp2StatusCount:
      return 6;
    default:
      return 0;
  }
}

uint32_t CheckServerMsg(uint8_t server, const uint8_t* msg, uint32_t length) {
  if (msg == nullptr || length == 0) return 0;
  const uint8_t code = msg[0];
  const uint16_t least = Ss7MinMsgLength(code);
  // Codes the handler does not take go on to its unexpected-code trace.
  if (least == 0) return 1;
  uint32_t needed = least;
  if (code == SERVER_DpcOpc && length >= 2) needed = 2 + 6u * msg[1];
  bool ok = length >= needed;
  if (ok && (code == MTP3_MsuFromL3ToL2 || code == MTP3_L3ToL4Msu)) {
    const uint32_t msu = uint32_t(msg[2] | (msg[3] << 8));
    ok = msu >= 1 && msu <= kMaxMsuLength + 1u && msu + 4 <= length;
  }
  if (ok) return 1;
  char name[48];
  Ss7Trace(true, "<Ss7C@Ss7EvtHandler> ERROR: rcv \"%s\" frm S@%hu with %u bytes, dropped!", Ss7MsgName(code, name),
           uint16_t(server), unsigned(length));
  return 0;
}

}  // namespace vxq
