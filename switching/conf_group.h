// Conference groups: a fixed table of group records, the list of
// registered ids, one member record per joined channel and per group the
// board mixers the hardware layer handed out. The boards mix; the library
// chooses, every master tick, who is heard (conf_service.cpp).
//
// Every operation below but the checks expects the caller to hold ConfLock
// (the exports in conf_api.cpp take it around one call); ConfService takes
// it itself.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sync.h"

namespace vxq {

struct ChannelRecord;

// [SystemConfig] conference keys.
extern uint16_t ConfMaxGroup;
extern uint16_t ConfDefaultMaxGroupMember;
// ConfMaxListener (the bus lists' length) is read here too: switching/bus_link.h.
// Kept in 32 bits: the limit accepts 65536, which 16 bits would turn into
// a group that refuses every speaker.
extern uint32_t ConfDefaultMaxGroupSpeaker;
extern uint16_t ConfDefaultMaxGroupSpeaking;
extern uint32_t ConfDefaultMaxSilenceTime;  // ticks
extern uint32_t BackgroundVoicePriority;    // 1..4

inline constexpr uint32_t kConfMaxSpeakerLimit = 65536;
inline constexpr uint32_t kConfMaxSpeaking = 6;
inline constexpr uint32_t kConfModeCount = 6;
inline constexpr uint32_t kConfOrderLength = 5;

enum ConfJoinMode : uint16_t {
  CONF_MODE_ALWAYS = 0,       // always heard
  CONF_MODE_VOICE = 1,        // heard while voice is detected, loudest first
  CONF_MODE_LISTEN = 2,       // never heard
  CONF_MODE_BACKGROUND = 3,   // always heard, placed by BackgroundVoicePriority
  CONF_MODE_ENERGY = 4,       // the loudest, voice or not
  CONF_MODE_VOICE_LAST = 5,   // as mode 1, always last
};
const char* ConfJoinModeName(uint32_t mode);

inline constexpr uint32_t kConfIdentityBusSlot = 0xFFFFFFFFu;

struct ConfMemberRecord {
  ChannelRecord* Channel = nullptr;  // null: record free
  uint16_t JoinMode = 0;
  uint32_t Speaking = 0;
  uint32_t SilentTicks = 0;
  // The board channel on boards that mix by channel (fixed for the
  // channel), else kConfIdentityBusSlot: the bus slot is read every tick.
  uint32_t ChannelIdentity = kConfIdentityBusSlot;
};

struct ConfMixerEntry {
  uint32_t Board = 0;
  uint32_t Handle = 0;  // what LTM_Join returned for the board
};

// One entry of the speaking list LTM_Connect takes (and of its output area).
struct ConfSpeakerEntry {
  uint32_t Identity = 0;
  int32_t Volume = 0;
  uint32_t Unused = 0;
};
static_assert(sizeof(ConfSpeakerEntry) == 12, "the board reads 12-byte entries");

// What the service reads of one member in a tick, gathered in one pass so
// that the selection works on a compact array instead of channel records.
struct ConfMemberView {
  uint32_t Id = 0;
  uint16_t Mode = 0;
  uint16_t Voice = 0;  // voice detected
  uint32_t Energy = 0;
  uint32_t Identity = 0;
  int32_t Volume = 0;
};

struct ConfGroupRecord {
  uint16_t MaxMember = 0;
  uint32_t MaxSpeaker = 0;  // 32 bits, see ConfDefaultMaxGroupSpeaker
  uint16_t MaxSpeaking = 0;
  uint32_t MaxSilenceTime = 0;  // ticks, kept and reported only
  uint16_t TotalMember = 0;
  uint32_t TotalSpeaker = 0;
  uint16_t TotalSpeaking = 0;
  std::atomic<uint32_t> InService{0};
  ConfMemberRecord* Members = nullptr;  // non-null: the record is in use
  uint32_t* MemberIdList = nullptr;
  uint16_t FixedSpeakerCount = 0;
  uint16_t DetectingCount = 0;
  ConfMixerEntry* Mixers = nullptr;
  uint32_t MixerCount = 0;
  ConfMemberView* Views = nullptr;  // MaxMember entries, the service's scratch
  uint32_t ModeOrder[kConfOrderLength] = {};
};

extern ConfGroupRecord* ConfGroupTable;
extern uint32_t* ConfGroupIdList;
extern std::atomic<uint16_t> ConfGroupCount;
extern plat::CriticalSection ConfLock;
extern std::atomic<uint32_t> ConfServiceEnabled;

// Reads the keys; 0 when ConfDefaultMaxGroupSpeaker is out of range.
bool ReadConfConfig(const char* file);
uint32_t AllocConfTables();
// Harmless when called again (or before any allocation).
void FreeConfTables();
// Capability and cleared words for every channel of the board; channels of
// the board that a group still lists (a board initialised again) leave it.
void InitConfChannels(uint32_t board);

uint32_t CheckConfCap(ChannelRecord* ch);
// 0 registered, 1 in range but not registered, -1 out of range.
int32_t CheckConfGroupId(int32_t id);
uint32_t IsConfGroupRegistered(int32_t id);

// The mode order BackgroundVoicePriority selects.
void FillModeOrder(uint32_t priority, uint32_t (&order)[kConfOrderLength]);

int32_t CreateConfGroup(int32_t id, int32_t maxMember, int32_t maxSpeaker, int32_t maxSpeaking, int32_t maxSilence);
void FreeConfGroup(int32_t id);
uint32_t JoinConfGroup(int32_t id, ChannelRecord* ch, uint16_t mode, int32_t volume, int32_t create, int32_t leave);
uint32_t ExitConfGroup(ChannelRecord* ch, int32_t freeIfEmpty);
int32_t SetContactInConf(int32_t id, int32_t chA, int32_t chB, int32_t flag);

// The member's identity in the board mixers: its board channel on boards of
// model class 6 and 12, else its own bus slot.
uint32_t MixerIdentity(const ChannelRecord* ch);

uint16_t GetConfCfgInfo(uint16_t* maxMember, uint16_t* maxSpeaker, uint16_t* maxSpeaking, uint16_t* maxSilence);
void GetConfGrpIds(uint32_t* ids);
uint32_t GetConfGrpCfgInfo(int32_t id, uint16_t* maxMember, uint16_t* maxSpeaker, uint16_t* maxSpeaking,
                           uint16_t* maxSilence);
uint32_t GetConfGrpInfo(int32_t id, uint16_t* totalMember, uint16_t* totalSpeaker, uint16_t* totalSpeaking);
uint32_t GetConfGrpMmbrIds(int32_t id, uint32_t* ids);
uint32_t GetConfGrpMmbrInfo(int32_t id, int32_t member, uint32_t* appCh, uint16_t* mode, uint16_t* speaking,
                            uint32_t* silence);
uint32_t GetConfChInfo(ChannelRecord* ch, int32_t appCh, uint32_t* group, uint32_t* member, uint16_t* mode,
                       uint16_t* speaking, uint32_t* silence);

// One service tick over every group (conf_service.cpp).
void ConfService();

}  // namespace vxq
