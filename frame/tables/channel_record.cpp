#include "frame/tables/channel_record.h"

#include "frame/tables/app_channel_map.h"
#include "frame/config/system_config.h"

namespace vxq {

const char* ChTypeName(uint32_t type) {
  switch (type) {
    case ANALOG_CH:
      return "ANALOG_CH";
    case STATION_CH:
      return "STATION_CH";
    case STATION2_CH:
      return "STATION2_CH";
    case REC_CH:
      return "REC_CH";
    case SS1_CH:
      return "SS1_CH";
    case FAX_CH:
      return "FAX_CH";
    case TUP_CH:
      return "TUP_CH";
    case ISDN_USER_CH:
      return "ISDN_USER_CH";
    case ISDN_NET_CH:
      return "ISDN_NET_CH";
    case SOFTFAX_CH:
      return "SOFTFAX_CH";
    case RINGLINE_CH:
      return "RINGLINE_CH";
    case ISUP_CH:
      return "ISUP_CH";
    case WQN_CH:
      return "WQN_CH";
    case EM_CH:
      return "EM_CH";
    case VIRTUAL_CH:
      return "VIRTUAL_CH";
    case H323_CH:
      return "H323_CH";
    case SIP_CH:
      return "SIP_CH";
    case MEDIA_CH:
      return "MEDIA_CH";
    case HOOKSWITCH_CH:
      return "HOOKSWITCH_CH";
  }
  return "UNKNOWN_CH";
}

ChannelRecord* BoardChannel(int32_t board, int32_t ch) {
  if (board < 0 || board >= kMaxBoards) return nullptr;
  BoardRecord& b = BoardTable[board];
  if (b.ChArray == nullptr || ch < 0 || static_cast<uint32_t>(ch) >= b.ChCount) return nullptr;
  return &b.ChArray[ch];
}

ChannelRecord* AppChannel(int32_t appCh) {
  if (AppChTable == nullptr || appCh < 0 || appCh >= TotalAppCh) return nullptr;
  const AppChRecord& entry = AppChTable[appCh];
  return BoardChannel(entry.Board, entry.BoardCh);
}

}  // namespace vxq
