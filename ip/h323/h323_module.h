// The H.323 side of the driver: the module bound by name, its start and
// stop, its log file, the map from its call tokens to channels and the
// network watch (h323_module.cpp, h323_log.cpp, h323_net_check.cpp); the
// channels' call state machine and back ends (h323_call_proc.cpp,
// h323_channel_ops.cpp, h323_events.cpp).
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>

#include "frame/config/board_config.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "modules/contract/h323_contract.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

// The bound entry points; null while the module is not bound.
struct H323Functions {
  H323RegOnEventFn H323RegOnEvent = nullptr;
  OnAppEventFn OnAppEvent = nullptr;
  H323RtpFunction H323_SendDataInRTP = nullptr;
  H323RtpFunction H323_RcvDataFromRTP = nullptr;
};
extern H323Functions H323Module;

// Tests load a variant of the module; null: the module's own file.
void SetH323ModuleFile(const char* file);

// OnAppEvent with the module bound, -1 without.
int32_t H323AppEvent(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3);

// Lock order where two are held: event, then token map, then call.
extern std::recursive_mutex H323EventLock;
extern std::recursive_mutex H323TokenMapLock;
extern std::recursive_mutex H323CallLock;
extern std::mutex H323LogLock;

// ---- The log file ----

// The local time a log line and the file's date are taken from (tests set
// their own clock); ms is the milliseconds within the second.
extern void (*H323LogClock)(std::tm* local, uint32_t* ms);
uint32_t OpenH323Log(const std::tm& date);
uint32_t WriteH323Log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void CloseH323Log();

// ---- Tokens ----

// The channel of the token, null when the token is unknown or its channel invalid.
ChannelRecord* GetRelatedCh(const char* token);
// The token into the channel and the map (application channel + 1).
void H323SetToken(ChannelRecord* ch, const char* token);
// Out of the map and the channel, and the call's texts cleared; 0 without a token.
uint32_t H323ClearToken(ChannelRecord* ch);
// A copy of the channel's token into out (H323_TOKEN_SIZE bytes); false without one.
bool H323CopyToken(ChannelRecord* ch, char* out);
bool H323HasToken(ChannelRecord* ch);
// Every entry gone (the module stopped).
void H323ClearTokenMap();

// ---- The network watch ----

// Whether the module's local address is one of this host's (1) or not (0);
// tests put their own check in its place.
extern uint32_t (*H323AddressCheck)(const char* address);
uint32_t H323CheckLocalAddress(const char* address);
// The watch's period; 200 s unless a test shortens it.
extern uint32_t H323NetCheckPeriodMs;
uint32_t StartH323NetCheck();
uint32_t StopH323NetCheck();
// One round of the watch with the check's result: two equal results in a
// row take the channels down or bring them back.
void H323NetCheckRound(uint32_t passed);
bool H323NetworkUp();
void H323NetBroken();
void H323NetRestore();

// ---- Channels ----

// Every channel of a board whose IP protocol type is 0, in board then
// channel order, while visit returns true.
template <class Visit>
void ForEachH323Channel(Visit visit) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    if (GetIpProtocolType(b) != 0) continue;
    BoardRecord& rec = BoardTable[b];
    if (rec.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || rec.ChArray == nullptr) continue;
    for (uint32_t i = 0; i < rec.ChCount; ++i) {
      ChannelRecord& ch = rec.ChArray[i];
      if (ch.ChType == H323_CH && !visit(ch)) return;
    }
  }
}

inline constexpr uint32_t kE_APP_PICKUP = 1, kE_APP_HANGUP = 2, kE_APP_AUTODIAL = 3;
inline constexpr uint32_t kE_H323_OnReceivedSignalSetup = 58, kE_H323_OnReceivedReleaseComplete = 59,
                          kE_H323_OnAlerting = 60, kE_H323_OnConnectEstablished = 61,
                          kE_H323_OnConnectCleared = 62;

const char* H323StateName(uint32_t state);
void H323CallProc(ChannelRecord* ch, uint32_t event);
void H323SetState(ChannelRecord* ch, uint32_t state);
ChannelRecord* H323FindIdleCh();
int32_t H323CallbackOnEvent(int32_t event, const char* token, H323EventBlock* block);
int32_t H323GetSessionCodecType(ChannelRecord* ch);

// The data-path functions of IP channels that the IP media channels' glue
// (ip/media/) owns; until it is built these call the board directly.
int32_t IpStartRxFromRtp(int32_t appCh, int32_t codec, int32_t user);
int32_t IpStartTxToRtp(int32_t appCh, int32_t codec, int32_t user);
int32_t IpCloseChan(int32_t appCh);
int32_t IpOnRxDtmf(int32_t appCh, char digit);
void IpRegTxCallback(uint32_t kind, HwOpaqueFun callback);
void IpRegRxCallback(uint32_t kind, HwOpaqueFun callback);

}  // namespace vxq
