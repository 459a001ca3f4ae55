// What a monitoring board captures, from board message 42 to the protocol
// monitors in line order, and the circuit states reported to the
// application. The frame handler fills each trunk's FrameRing; every pass
// of the board poll thread the tick lets the link-layer monitors (LAPD,
// MTP2) turn the frames into messages and link states per direction, merges
// the directions of an ISDN trunk or of an SS7 link set by their stamps
// into the ISDN or SS7 dispatch, and posts E_CHG_SpyState for the circuits
// whose state changed. Runs on the board poll thread; GetSpyCicState also
// on application threads, under SpyLock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/contract/hw_contract.h"

namespace vxq {

struct ChannelRecord;
struct RingBuffer;

// Board message 42 data: kind, direction, status, u32 stamp, then the frame.
inline constexpr uint8_t kSpyFrameKind = 16;
inline constexpr uint32_t kSpyFrameHead = 7;
// The largest frame the frame path carries (data bytes of a message 42).
inline constexpr uint32_t kSpyFrameDataMax = 518;
// The SS7 dispatch's work area: an MSU of 273 bytes, 276 converted.
inline constexpr uint32_t kSpyMsuMax = 273;
inline constexpr uint32_t kSpyMsuWorkArea = 276;

// Dispatch codes.
enum SpyDispatchCode : uint32_t {
  SPY_SS7_MSU = 1,
  SPY_SS7_LINK_UP = 2,
  SPY_SS7_LINK_DOWN = 3,
  SPY_ISDN_MESSAGE = 6,
  SPY_ISDN_LINK_UP = 7,
  SPY_ISDN_LINK_DOWN = 8,
};
const char* SpyDispatchCodeName(uint32_t code);

// Group events of the TUP and ISUP monitors.
inline constexpr uint32_t kSpySetInService = 4;
inline constexpr uint32_t kSpySetOutOfService = 5;

void OnSpyFrameMsg(uint32_t pcm, BoardMsg& msg);
void SpyOnTimer();
void MergeSpyQueues(RingBuffer* const* rings, const uint8_t* ids, uint32_t n, uint32_t kind, uint32_t now);
void OnSpyLinkStateItem(const uint8_t* item, uint8_t id, uint32_t kind);
uint32_t Ss7SpyDispatch(uint32_t code, uint32_t pcm, const uint8_t* data, uint32_t length);
void IsdnSpyDispatch(uint32_t code, uint8_t direction, const uint8_t* data, uint32_t length);
// The local PCM the CIC map gives an MSU in the 24-bit layout (form 0 TUP,
// 1 ISUP) with its timeslot in outTs; -1 none.
int32_t CicMapLookup(const uint8_t* msu, uint32_t length, int32_t* outTs, uint32_t form);
// 1 when 0 <= cic < TotalAppSpyCIC; else error 15, its result line, 0.
uint32_t CheckSpyCic(int32_t cic);
// The state of a monitored circuit; the caller has refused CICs out of range.
int32_t GetSpyCicState(int32_t cic);
// E_CHG_SpyState for every spy CIC of the kinds whose state moved.
void ReportSpyStates(uint16_t kind, uint16_t otherKind);

// The link-up flag of both directions that use the PCM (PCM status).
void SetSpyPcmLinkUp(uint32_t pcm, uint8_t up);
// The first spy CIC of the trunk whose slot has the application channel
// in either direction, -1 none.
int32_t FindSpyCicOfCh(int32_t spyPcm, int32_t appCh);
// The monitored circuit of a channel of a monitoring board with the
// application channels of its two directions (-1 none); -1 when the
// channel's link is not monitored.
int32_t MonitoredCircuitOf(const ChannelRecord* ch, int32_t* forward, int32_t* backward);

// One line of a spy log kind (LOG_SPY_SS7, LOG_SPY_ISDN) under its switch
// mode: the text, or the data as hex when text is null.
int WriteSpyKindLog(int32_t kind, int32_t mode, int32_t id, const uint8_t* data, int32_t length, const char* text,
                    int32_t rotateOnly);
// A PCM of the trunk has been out of sync for more than 80 ticks.
struct SpyPcmRecord;
bool SpyTrunkOutOfSync(const SpyPcmRecord& t);
// The SS7 spy log; with rotateOnly 1 only the hourly rotation.
int WriteSpySs7Log(int32_t pcm, const uint8_t* data, int32_t length, int32_t rotateOnly);
// The text of a log line's data: " %02x " every 3 characters, at most 340 bytes.
void SpyLogHex(const uint8_t* data, int32_t length, char* out, size_t size);

}  // namespace vxq
