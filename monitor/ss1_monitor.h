// The SS1 monitor: follows China No.1 calls on monitored E1 trunks from the
// CAS nibbles (board message 43) and the R2 signals (board message 44) that
// a monitoring board hears on the two directions of a circuit (board
// channels n and n + 30), keeps a state per channel, logs the R2 signals of
// the pair while a call is set up, rebuilds the called and calling numbers
// from the two logs, and reports the circuits' states with E_CHG_SpyState.
// Nothing is sent on the line. Runs on the board poll thread under SpyLock.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

inline constexpr uint32_t kR2LogEntries = 100;  // per channel, one slice of the board's block
inline constexpr uint32_t kR2LogUsed = 99;      // entries a call may fill
inline constexpr uint32_t kR2LogSliceBytes = 1000;
inline constexpr uint8_t kSs1SpyNoCas = 136;    // last CAS before the first one arrives
inline constexpr uint32_t kSs1SpyNumberMax = 49;
inline constexpr uint32_t kSs1SpyCapCode = 25;  // HwQuery: the channel hears CAS and R2

#pragma pack(push, 1)
// One R2 signal as the board delivers it (the data of board message 44).
struct R2LogEntry {
  uint32_t Start;
  uint32_t Duration;
  uint8_t Signal;  // 1..15; '2' in an empty entry
  uint8_t Group;   // 0 forward, 1 backward, 2 empty
};
#pragma pack(pop)
static_assert(sizeof(R2LogEntry) == 10);
static_assert(sizeof(R2LogEntry) * kR2LogEntries == kR2LogSliceBytes);

enum Ss1SpyEvent : uint32_t {
  SS1SPY_CAS = 9,
  SS1SPY_R2 = 10,
  SS1SPY_SYNC_LOST = 11,
  SS1SPY_SYNC_FOUND = 12,
  SS1SPY_OWN_AB = 13,      // + a/b of the channel's own CAS (13..16)
  SS1SPY_PARTNER_AB = 17,  // + a/b of the partner's CAS (17..20)
};

// Monitored-circuit states that have no channel-state name.
inline constexpr uint16_t kSpySetup = 105;
inline constexpr uint16_t kSpyWaitSync = 110;
inline constexpr uint16_t kSpySeized = 111;
inline constexpr uint16_t kSpyWaitKb = 112;

// The other direction of board channel n: n + 30 when n / 30 is even, else
// n - 30; -1 when that lies outside the board's channels.
int32_t Ss1SpyPartnerCh(int32_t boardCh, uint32_t chCount);

// Set-up and the R2 logs (also declared for their callers in monitor_seams.h).
void InitBoardSs1SpyBlocks(uint32_t board);
void InitSs1SpyCh(ChannelRecord* ch);
uint32_t AllocSs1SpyLogs();
void FreeSs1SpyLogs();

// The entry: event 9 (CAS byte), 10 (R2 message, at least 10 bytes), 11 and
// 12 (sync lost, found). Other events, and events of channels whose partner
// does not exist, are ignored.
void Ss1SpyOnEvent(uint32_t event, ChannelRecord* ch, const uint8_t* data, uint32_t count);
// The state machine on channel x with partner y.
void Spy_SS1OnEvent(uint32_t event, ChannelRecord* x, ChannelRecord* y);

// Rebuilds the numbers from the pair's logs into called[50] and calling[50]
// (terminated; at most 49 digits each) and empties the logs: 1 complete, 2
// partial (misaligned or not ended by the changeover), 0 no forward log.
uint32_t RebuildSs1SpyNumbers(ChannelRecord* x, ChannelRecord* y, char* called, uint32_t* calledCount, char* calling,
                              uint32_t* callingCount);

// The SS1 spy log ([DebugView] SpySs1LogEnable): a CAS value or an R2 signal
// received on an application channel.
enum Ss1SpyLogKind : uint32_t { SS1SPY_LOG_CAS = 0, SS1SPY_LOG_R2 = 1 };
void WriteSs1SpyLog(int32_t appCh, uint32_t value, uint32_t kind);

// For tests: the next AllocSs1SpyLogs fails as if memory were short.
void Ss1SpyForceAllocFailure(bool fail);

}  // namespace vxq
