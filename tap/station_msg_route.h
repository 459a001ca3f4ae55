// The entry of every raw station message of a tapped line (board messages
// 46 to 49, and data an application injects): debug trace, built-in
// decoding, the application's raw-data callback, the decoder module; and
// the per-tick ring-off timeout.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/tables/channel_record.h"
#include "modules/contract/hw_contract.h"
#include "vxq_j8/tap_api.h"

namespace vxq {

inline constexpr uint8_t kStationStatusMsg = 46;   // '.'
inline constexpr uint8_t kStationUplinkMsg = 47;   // '/'
inline constexpr uint8_t kStationDownlinkMsg = 48; // '0'
inline constexpr uint8_t kStationVoxMsg = 49;      // '1'

// OutputZADRawData values: the trace alone, and the trace with the
// application's raw-data path.
inline constexpr uint16_t kZadTraceOnly = 9595;
inline constexpr uint16_t kZadRawDataOn = 52791;

// Kinds of the raw-data callback.
inline constexpr int32_t kRawKindMessage = 0;
inline constexpr int32_t kRawKindDecoded = 1;
inline constexpr int32_t kRawKindEnd = 2;

// The application's raw-data callback (ZADSendRawData2J8 registers it).
extern std::atomic<ZADRawDataCallback> WqnRawDataCallback;

// "S", "U", "D", "V" for the station message types, "" for others.
const char* StationMsgTraceName(uint8_t type);

// The lock of the channel pair of a board channel (the even channel's).
plat::CriticalSection& TapPairLock(BoardRecord& board, uint32_t boardCh);
// The same for a channel record.
plat::CriticalSection& TapPairLockOf(ChannelRecord* ch);

// One raw station message of the board; a message of a channel the board
// does not have is dropped. The message's channel field may be lowered in
// place (PBX 5 phone 1 pairs).
void OnWqnStationMsg(BoardRecord& board, BoardMsg& msg);
// Ends a ring that no message ended, on the 688th board tick.
void WqnRingOffTimeout(ChannelRecord* ch);

}  // namespace vxq
