// Conference groups: configuration, the tables, creating and freeing
// groups, joining and leaving them, contacts and the getters.
#include "switching/conf_group.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "board/hw_wrappers.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/ini.h"
#include "signal/voice_detect.h"
#include "switching/bus_link.h"

namespace vxq {

uint16_t ConfMaxGroup;
uint16_t ConfDefaultMaxGroupMember;
uint32_t ConfDefaultMaxGroupSpeaker;
uint16_t ConfDefaultMaxGroupSpeaking;
uint32_t ConfDefaultMaxSilenceTime;
uint32_t BackgroundVoicePriority;

ConfGroupRecord* ConfGroupTable = nullptr;
uint32_t* ConfGroupIdList = nullptr;
std::atomic<uint16_t> ConfGroupCount{0};
plat::CriticalSection ConfLock;
std::atomic<uint32_t> ConfServiceEnabled{0};

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr uint32_t kHwQueryConf = 18;
constexpr uint32_t kFlagContactOn = 201;
constexpr uint32_t kFlagContactOff = 202;
constexpr char kNotSupported[] = "Operation not supported on specifed channel!";

uint32_t TicksPerSecond() { return 1000 / TickMs(); }

bool DetectingMode(uint32_t mode) {
  return mode == CONF_MODE_VOICE || mode == CONF_MODE_ENERGY || mode == CONF_MODE_VOICE_LAST;
}
bool FixedMode(uint32_t mode) { return mode == CONF_MODE_ALWAYS || mode == CONF_MODE_BACKGROUND; }

ChannelRecord* MemberChannel(const ConfGroupRecord& g, uint32_t pos) {
  const uint32_t id = g.MemberIdList[pos];
  return id < g.MaxMember ? g.Members[id].Channel : nullptr;
}

// Position of the member id in the list, or -1.
int32_t ListedAt(const ConfGroupRecord& g, int32_t member) {
  for (uint32_t i = 0; i < g.TotalMember; ++i) {
    if (int32_t(g.MemberIdList[i]) == member) return int32_t(i);
  }
  return -1;
}

void FreeGroupArrays(ConfGroupRecord& g) {
  delete[] g.Views;
  g.Views = nullptr;
  delete[] g.Mixers;
  delete[] g.Members;
  delete[] g.MemberIdList;
  g.Mixers = nullptr;
  g.Members = nullptr;
  g.MemberIdList = nullptr;
}

// A limit given to CreateConfGroup: -1 takes the default, else 1..most.
bool TakeLimit(int32_t given, uint32_t def, uint32_t most, const char* name, uint32_t* out) {
  if (given == -1) {
    *out = def;
    return true;
  }
  if (given < 1 || uint32_t(given) > most) {
    SetLastError(ERR_PARAM, "Invalid parameter: %s=%d", name, given);
    return false;
  }
  *out = uint32_t(given);
  return true;
}

// Writes through a 16-bit destination that may be null.
void Put16(uint16_t* out, uint32_t v) {
  if (out != nullptr) *out = uint16_t(v);
}

}  // namespace

const char* ConfJoinModeName(uint32_t mode) {
  switch (mode) {
    case CONF_MODE_ALWAYS:
      return "always";
    case CONF_MODE_VOICE:
      return "voice";
    case CONF_MODE_LISTEN:
      return "listen";
    case CONF_MODE_BACKGROUND:
      return "background";
    case CONF_MODE_ENERGY:
      return "energy";
    case CONF_MODE_VOICE_LAST:
      return "voice-last";
    default:
      return "unknown";
  }
}

bool ReadConfConfig(const char* file) {
  static const char kSection[] = "SystemConfig";
  SetLastErrMsg("Initialization failed: errors found in the configuration file: \n\n%s\n[%s]\n", file, kSection);
  ConfMaxGroup = uint16_t(plat::GetPrivateProfileIntA(kSection, "ConfMaxGroup", 64, file));
  ConfDefaultMaxGroupMember = uint16_t(plat::GetPrivateProfileIntA(kSection, "ConfDefaultMaxGroupMember", 64, file));
  ConfMaxListener = uint16_t(plat::GetPrivateProfileIntA(kSection, "ConfMaxListener", 480, file));
  const int32_t speaker = int32_t(plat::GetPrivateProfileIntA(kSection, "ConfDefaultMaxGroupSpeaker", 64, file));
  if (speaker < 1 || uint32_t(speaker) > kConfMaxSpeakerLimit) {
    char head[kLastErrMsgSize];
    CopyLastErrMsg(head);
    SetLastError(ERR_CONFIG, "%s\"ConfDefaultMaxGroupSpeaker=%d\"  parameter is out of range! valid range: 1-%d", head,
                 speaker, int(kConfMaxSpeakerLimit));
    return false;
  }
  ConfDefaultMaxGroupSpeaker = uint32_t(speaker);
  const uint32_t speaking = plat::GetPrivateProfileIntA(kSection, "ConfDefaultMaxGroupSpeaking", 3, file);
  ConfDefaultMaxGroupSpeaking = uint16_t(std::min<uint32_t>(uint16_t(speaking), kConfMaxSpeaking));
  const uint32_t silence = plat::GetPrivateProfileIntA(kSection, "ConfDefaultMaxSilenceTime", 5, file);
  ConfDefaultMaxSilenceTime = (silence & 0xFFFFu) * TicksPerSecond();
  const uint32_t priority = plat::GetPrivateProfileIntA(kSection, "BackgroundVoicePriority", 2, file);
  BackgroundVoicePriority = priority >= 1 && priority <= 4 ? priority : 2;
  SetLastErrMsgText("");
  return true;
}

void FillModeOrder(uint32_t priority, uint32_t (&order)[kConfOrderLength]) {
  static const uint32_t kOrders[4][kConfOrderLength] = {
      {3, 0, 4, 1, 5},
      {0, 3, 4, 1, 5},
      {0, 4, 3, 1, 5},
      {0, 4, 1, 3, 5},
  };
  const uint32_t row = priority >= 1 && priority <= 4 ? priority - 1 : 1;
  std::copy(std::begin(kOrders[row]), std::end(kOrders[row]), order);
}

uint32_t AllocConfTables() {
  ConfGroupTable = new (std::nothrow) ConfGroupRecord[ConfMaxGroup == 0 ? 1 : ConfMaxGroup];
  if (ConfGroupTable == nullptr) {
    SetLastError(ERR_MEMORY, "Allocating memory for conference group failed! MaxConfGroup=%u", ConfMaxGroup);
    return 0;
  }
  ConfGroupIdList = new (std::nothrow) uint32_t[ConfMaxGroup == 0 ? 1 : ConfMaxGroup];
  if (ConfGroupIdList == nullptr) {
    delete[] ConfGroupTable;
    ConfGroupTable = nullptr;
    SetLastError(ERR_MEMORY, "Allocating memory for conference group ID failed! MaxConfGroup=%u", ConfMaxGroup);
    return 0;
  }
  for (uint32_t i = 0; i < ConfMaxGroup; ++i) ConfGroupIdList[i] = kNoId;
  ConfGroupCount = 0;
  ConfServiceEnabled = 1;
  return 1;
}

void FreeConfTables() {
  if (ConfGroupTable == nullptr) return;  // never allocated, or freed already
  {
    plat::CriticalSectionGuard hold(ConfLock);
    while (ConfGroupCount.load() != 0) FreeConfGroup(int32_t(ConfGroupIdList[0]));
    ConfServiceEnabled = 0;
    ConfGroupCount = 0;
  }
  delete[] ConfGroupTable;
  delete[] ConfGroupIdList;
  ConfGroupTable = nullptr;
  ConfGroupIdList = nullptr;
}

// A board initialised again after a plug-in keeps its channel records; a
// group that still lists one of them would mix and report a channel that
// believes it is in no group, so such members leave their groups first.
void InitConfChannels(uint32_t board) {
  BoardRecord& b = BoardTable[board];
  if (b.ChArray == nullptr) return;
  if (ConfGroupTable != nullptr) {
    plat::CriticalSectionGuard hold(ConfLock);
    for (uint16_t i = 0; i < ConfGroupCount.load(); ++i) {
      ConfGroupRecord& g = ConfGroupTable[ConfGroupIdList[i]];
      for (uint32_t pos = g.TotalMember; pos-- > 0;) {
        ChannelRecord* ch = MemberChannel(g, pos);
        if (ch != nullptr && ch->Board == board) ExitConfGroup(ch, 0);
      }
    }
  }
  for (uint32_t i = 0; i < b.ChCount; ++i) {
    ChannelRecord& ch = b.ChArray[i];
    ch.ConfCap = uint32_t(HwQuery(board, int32_t(i), kHwQueryConf));
    ch.ConfGroupId = -1;
    ch.ConfMemberId = -1;
  }
}

uint32_t CheckConfCap(ChannelRecord* ch) {
  if (ch->ConfCap != 0) return 1;
  SetLastError(ERR_NOT_SUPPORTED, kNotSupported);
  return 0;
}

int32_t CheckConfGroupId(int32_t id) {
  if (id < 0 || id >= int32_t(ConfMaxGroup)) {
    SetLastError(ERR_PARAM, "Parameter out of range! GroupId=%d", id);
    return -1;
  }
  if (IsConfGroupRegistered(id) != 0) return 0;
  SetLastError(ERR_PARAM, "Invalid parameter: conference group ID not registered! GroupId=%d", id);
  return 1;
}

uint32_t IsConfGroupRegistered(int32_t id) {
  if (ConfGroupIdList == nullptr) return 0;
  const uint16_t n = std::min(ConfGroupCount.load(), ConfMaxGroup);
  for (uint16_t i = 0; i < n; ++i) {
    if (ConfGroupIdList[i] == uint32_t(id)) return 1;
  }
  return 0;
}

int32_t CreateConfGroup(int32_t id, int32_t maxMember, int32_t maxSpeaker, int32_t maxSpeaking, int32_t maxSilence) {
  uint32_t member = 0, speaker = 0, speaking = 0, silence = 0;
  if (!TakeLimit(maxMember, ConfDefaultMaxGroupMember, ConfMaxListener, "MaxMember", &member) ||
      !TakeLimit(maxSpeaker, ConfDefaultMaxGroupSpeaker, kConfMaxSpeakerLimit, "MaxSpeaker", &speaker) ||
      !TakeLimit(maxSpeaking, ConfDefaultMaxGroupSpeaking, kConfMaxSpeaking, "MaxSpeaking", &speaking) ||
      !TakeLimit(maxSilence, ConfDefaultMaxSilenceTime, 0xFFFFFFFFu, "MaxSilenceTime", &silence)) {
    return -1;
  }
  // Seconds to ticks, kept in 16 bits; the default is in ticks already.
  if (maxSilence != -1) silence = (silence * TicksPerSecond()) & 0xFFFFu;
  // A configured default of 0 members makes a group that refuses every join;
  // its arrays still get one entry.
  const uint32_t room = member == 0 ? 1 : member;

  ConfServiceEnabled = 0;
  struct Reenable {
    ~Reenable() { ConfServiceEnabled = 1; }
  } reenable;
  if (id == -1) {
    if (ConfGroupCount.load() >= ConfMaxGroup) {
      SetLastError(ERR_STATE, "Maximum conference group reached! MaxConfGroup=%u", ConfMaxGroup);
      return -1;
    }
    for (uint32_t i = 0; i < ConfMaxGroup; ++i) {
      if (ConfGroupTable[i].Members == nullptr) {
        id = int32_t(i);
        break;
      }
    }
    if (id == -1) return -1;
  } else if (ConfGroupTable[id].Members != nullptr) {
    return -2;
  }
  ConfGroupRecord& g = ConfGroupTable[id];
  g.Members = new (std::nothrow) ConfMemberRecord[room]();
  if (g.Members == nullptr) {
    SetLastError(ERR_MEMORY, "Allocating memory for conference group bember failed!");
    return -1;
  }
  g.MemberIdList = new (std::nothrow) uint32_t[room];
  if (g.MemberIdList == nullptr) {
    FreeGroupArrays(g);
    SetLastError(ERR_MEMORY, "Allocating memory for conference group bember ID failed!");
    return -1;
  }
  g.Mixers = new (std::nothrow) ConfMixerEntry[room]();
  if (g.Mixers != nullptr) g.Views = new (std::nothrow) ConfMemberView[room]();
  if (g.Mixers == nullptr || g.Views == nullptr) {
    FreeGroupArrays(g);
    SetLastError(ERR_MEMORY, "Allocating memory for conference group bember failed!");
    return -1;
  }
  g.MaxMember = uint16_t(member);
  g.MaxSpeaker = speaker;
  g.MaxSpeaking = uint16_t(speaking);
  g.MaxSilenceTime = silence;
  g.TotalMember = 0;
  g.TotalSpeaker = 0;
  g.TotalSpeaking = 0;
  g.FixedSpeakerCount = 0;
  g.DetectingCount = 0;
  g.MixerCount = 0;
  for (uint32_t i = 0; i < room; ++i) g.MemberIdList[i] = kNoId;
  FillModeOrder(BackgroundVoicePriority, g.ModeOrder);
  const uint16_t n = ConfGroupCount.load();
  ConfGroupIdList[n] = uint32_t(id);
  ConfGroupCount = uint16_t(n + 1);
  g.InService = 1;
  return id;
}

void FreeConfGroup(int32_t id) {
  ConfGroupRecord& g = ConfGroupTable[id];
  g.InService = 0;
  ConfServiceEnabled = 0;
  while (g.TotalMember != 0) {
    ChannelRecord* ch = MemberChannel(g, g.TotalMember - 1u);
    if (ch == nullptr || ch->ConfGroupId != id || ExitConfGroup(ch, 0) == 0) {
      // A broken entry would loop for ever: drop it from the list instead.
      g.MemberIdList[g.TotalMember - 1u] = kNoId;
      --g.TotalMember;
    }
  }
  FreeGroupArrays(g);
  g.MixerCount = 0;
  g.InService = 0;
  const uint16_t n = ConfGroupCount.load();
  for (uint16_t i = 0; i < n; ++i) {
    if (ConfGroupIdList[i] != uint32_t(id)) continue;
    std::memmove(ConfGroupIdList + i, ConfGroupIdList + i + 1, sizeof(uint32_t) * (n - i - 1u));
    ConfGroupIdList[n - 1u] = kNoId;
    ConfGroupCount = uint16_t(n - 1);
    break;
  }
  ConfServiceEnabled = 1;
}

uint32_t MixerIdentity(const ChannelRecord* ch) {
  if (ch->BoardModelClass == 6 || ch->BoardModelClass == 12) return ch->BoardCh;
  return uint32_t(ch->BusLink.BusSlot);
}

uint32_t JoinConfGroup(int32_t id, ChannelRecord* ch, uint16_t mode, int32_t volume, int32_t create, int32_t leave) {
  if (mode >= kConfModeCount) {
    SetLastError(ERR_PARAM, "Parameter out of range! JoinMode=%u", unsigned(mode));
    return 0;
  }
  if (volume < -6 || volume > 6) {
    SetLastError(ERR_PARAM, "Parameter out of range! MixerVolume=%d", volume);
    return 0;
  }
  if (ch->ConfGroupId != -1) {
    if (leave == 0) {
      SetLastError(ERR_STATE, "Ch=%d has joined another conference group(nGrpId=%d), exit first!", ch->AppCh,
                   ch->ConfGroupId);
      return 0;
    }
    ExitConfGroup(ch, 0);
  } else if (ch->BusLink.HeardCount > 0 && ch->BusLists.HeardList != nullptr) {
    SetLastError(ERR_STATE, "Ch=%d already listening to Ch=%d!", ch->AppCh, ch->BusLists.HeardList[0]);
    return 0;
  }
  const int32_t check = CheckConfGroupId(id);
  if (check == -1) return 0;
  bool created = false;
  if (check == 1) {
    if (create == 0) return 0;
    if (CreateConfGroup(id, -1, -1, -1, -1) < 0) return 0;
    created = true;
  }
  ConfGroupRecord& g = ConfGroupTable[id];
  g.InService = 0;
  auto refuse = [&](uint16_t code, const char* fmt, auto... args) -> uint32_t {
    char text[kLastErrMsgSize];
    std::snprintf(text, sizeof text, fmt, args...);
    g.InService = 1;
    if (created) FreeConfGroup(id);
    SetLastError(code, "%s", text);
    return 0;
  };
  if (g.TotalMember >= g.MaxMember) {
    return refuse(ERR_STATE, "Maximum member reached! GroupID=%d, TotalMember=%u", id, unsigned(g.TotalMember));
  }
  if (mode != CONF_MODE_LISTEN && g.MaxSpeaker <= g.TotalSpeaker) {
    return refuse(ERR_STATE, "Maximum speaker reached! GroupID=%d, TotalSpeaker=%u", id, unsigned(g.MaxSpeaker));
  }
  if (FixedMode(mode) && g.MaxSpeaking <= g.FixedSpeakerCount) {
    return refuse(ERR_STATE, "Maximum speaking member reached! GroupID=%d, TotalSpeaking=%u", id,
                  unsigned(g.MaxSpeaking));
  }
  if (ch->BoardModelClass == 6 && g.TotalMember > 0) {
    const ChannelRecord* first = MemberChannel(g, 0);
    if (first != nullptr && first->BoardModelClass != 6) {
      return refuse(ERR_NOT_SUPPORTED, "Channel on another board can not join this conference group! GroupID=%d, JoinerCh=%u",
                    id, unsigned(ch->AppCh));
    }
  }
  if (mode != CONF_MODE_LISTEN) SetBusLinkVolume(ch, volume);
  if (FixedMode(mode)) ++g.FixedSpeakerCount;
  if (DetectingMode(mode) && ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 1);
  uint32_t member = 0;
  while (member < g.MaxMember && g.Members[member].Channel != nullptr) ++member;
  ConfMemberRecord& m = g.Members[member];
  m.Speaking = 0;
  m.SilentTicks = 0;
  m.Channel = ch;
  m.JoinMode = mode;
  m.ChannelIdentity = ch->BoardModelClass == 6 || ch->BoardModelClass == 12 ? ch->BoardCh : kConfIdentityBusSlot;
  if (DetectingMode(mode)) ++g.DetectingCount;
  g.MemberIdList[g.TotalMember] = member;
  if (mode != CONF_MODE_LISTEN) ++g.TotalSpeaker;
  ++g.TotalMember;
  ch->ConfGroupId = id;
  ch->ConfMemberId = int32_t(member);
  const int32_t h = LTM_Join(uint32_t(id), g.MaxSpeaking, mode, ch->Board, int32_t(ch->BoardCh));
  if (h != -1) {
    bool known = false;
    for (uint32_t i = 0; i < g.MixerCount; ++i) {
      known = known || (g.Mixers[i].Board == ch->Board && g.Mixers[i].Handle == uint32_t(h));
    }
    if (!known && g.MixerCount < g.MaxMember) g.Mixers[g.MixerCount++] = {ch->Board, uint32_t(h)};
  }
  g.InService = 1;
  return 1;
}

uint32_t ExitConfGroup(ChannelRecord* ch, int32_t freeIfEmpty) {
  const int32_t id = ch->ConfGroupId;
  if (id == -1 || ConfGroupTable == nullptr || id < 0 || id >= int32_t(ConfMaxGroup) ||
      ConfGroupTable[id].Members == nullptr) {
    SetLastError(ERR_STATE, "Ch=%d is not in a conference group!", ch->AppCh);
    return 0;
  }
  ConfGroupRecord& g = ConfGroupTable[id];
  const int32_t member = ch->ConfMemberId;
  const uint16_t mode = member >= 0 && member < int32_t(g.MaxMember) ? g.Members[member].JoinMode : 0;
  g.InService = 0;
  if (FixedMode(mode) && g.FixedSpeakerCount > 0) --g.FixedSpeakerCount;
  if (DetectingMode(mode)) {
    if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 0);
    if (g.DetectingCount > 0) --g.DetectingCount;
  }
  const uint32_t identity = MixerIdentity(ch);
  for (uint32_t i = 0; i < g.MixerCount; ++i) {
    LTM_CheckOut(g.Mixers[i].Board, reinterpret_cast<void*>(uintptr_t(g.Mixers[i].Handle)), uint32_t(id),
                 int32_t(identity));
  }
  const int32_t at = ListedAt(g, member);
  if (at >= 0) {
    std::memmove(g.MemberIdList + at, g.MemberIdList + at + 1, sizeof(uint32_t) * (g.TotalMember - uint32_t(at) - 1u));
    g.MemberIdList[g.TotalMember - 1u] = kNoId;
    --g.TotalMember;
    if (mode != CONF_MODE_LISTEN && g.TotalSpeaker > 0) --g.TotalSpeaker;
  }
  ch->ConfGroupId = -1;
  ch->ConfMemberId = -1;
  if (member >= 0 && member < int32_t(g.MaxMember)) g.Members[member] = ConfMemberRecord{};
  const int32_t h = LTM_Exit(uint32_t(id), g.MaxSpeaking, ch->Board, int32_t(ch->BoardCh));
  if (h != -1) {
    for (uint32_t i = 0; i < g.MixerCount; ++i) {
      if (g.Mixers[i].Board != ch->Board || g.Mixers[i].Handle != uint32_t(h)) continue;
      std::memmove(g.Mixers + i, g.Mixers + i + 1, sizeof(ConfMixerEntry) * (g.MixerCount - i - 1u));
      --g.MixerCount;
      break;
    }
  }
  g.InService = 1;
  if (g.TotalMember == 0 && freeIfEmpty != 0) FreeConfGroup(id);
  return 1;
}

int32_t ConfGroupIdOf(const ChannelRecord* ch) { return ch->ConfGroupId; }

uint32_t LeaveConfForClear(ChannelRecord* ch) {
  if (ch->ConfCap == 0 || ch->ConfGroupId == -1 || ch->ConfMemberId == -1) return 1;
  plat::CriticalSectionGuard hold(ConfLock);
  return ExitConfGroup(ch, 0);
}

int32_t SetContactInConf(int32_t id, int32_t chA, int32_t chB, int32_t flag) {
  ChannelRecord* a = AppChannel(chA);
  ChannelRecord* b = AppChannel(chB);
  if (a == nullptr || b == nullptr || a->ConfCap == 0 || b->ConfCap == 0) {
    SetLastError(ERR_NOT_SUPPORTED, kNotSupported);
    return -1;
  }
  if (CheckConfGroupId(id) == -1) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported on specifed Conf!");
    return -1;
  }
  return HwSetFlag(b->Board, int32_t(b->BoardCh), flag != 0 ? kFlagContactOn : kFlagContactOff, a->BusLink.BusSlot,
                   id);
}

uint16_t GetConfCfgInfo(uint16_t* maxMember, uint16_t* maxSpeaker, uint16_t* maxSpeaking, uint16_t* maxSilence) {
  Put16(maxMember, ConfDefaultMaxGroupMember);
  Put16(maxSpeaker, ConfDefaultMaxGroupSpeaker);
  Put16(maxSpeaking, ConfDefaultMaxGroupSpeaking);
  Put16(maxSilence, ConfDefaultMaxSilenceTime * TickMs() / 1000);
  return ConfMaxGroup;
}

void GetConfGrpIds(uint32_t* ids) {
  if (ids == nullptr || ConfGroupIdList == nullptr) return;
  std::copy_n(ConfGroupIdList, ConfGroupCount.load(), ids);
}

uint32_t GetConfGrpCfgInfo(int32_t id, uint16_t* maxMember, uint16_t* maxSpeaker, uint16_t* maxSpeaking,
                           uint16_t* maxSilence) {
  if (CheckConfGroupId(id) != 0) return 0;
  const ConfGroupRecord& g = ConfGroupTable[id];
  Put16(maxMember, g.MaxMember);
  Put16(maxSpeaker, g.MaxSpeaker);
  Put16(maxSpeaking, g.MaxSpeaking);
  Put16(maxSilence, g.MaxSilenceTime);
  return 1;
}

uint32_t GetConfGrpInfo(int32_t id, uint16_t* totalMember, uint16_t* totalSpeaker, uint16_t* totalSpeaking) {
  if (CheckConfGroupId(id) != 0) return 0;
  const ConfGroupRecord& g = ConfGroupTable[id];
  Put16(totalMember, g.TotalMember);
  Put16(totalSpeaker, g.TotalSpeaker);
  Put16(totalSpeaking, g.TotalSpeaking);
  return 1;
}

uint32_t GetConfGrpMmbrIds(int32_t id, uint32_t* ids) {
  if (CheckConfGroupId(id) != 0) return 0;
  const ConfGroupRecord& g = ConfGroupTable[id];
  if (ids != nullptr) std::copy_n(g.MemberIdList, g.TotalMember, ids);
  return 1;
}

uint32_t GetConfGrpMmbrInfo(int32_t id, int32_t member, uint32_t* appCh, uint16_t* mode, uint16_t* speaking,
                            uint32_t* silence) {
  if (CheckConfGroupId(id) != 0) return 0;
  const ConfGroupRecord& g = ConfGroupTable[id];
  if (ListedAt(g, member) < 0 || g.Members[member].Channel == nullptr) {
    SetLastError(ERR_PARAM, "Parameter out of range! MemberId=%d", member);
    return 0;
  }
  const ConfMemberRecord& m = g.Members[member];
  if (appCh != nullptr) *appCh = uint32_t(m.Channel->AppCh);
  Put16(mode, m.JoinMode);
  Put16(speaking, m.Speaking);
  if (silence != nullptr) *silence = m.SilentTicks * TickMs() / 1000;
  return 1;
}

uint32_t GetConfChInfo(ChannelRecord* ch, int32_t appCh, uint32_t* group, uint32_t* member, uint16_t* mode,
                       uint16_t* speaking, uint32_t* silence) {
  if (ch->ConfCap == 0 || ch->ConfGroupId == -1 || ch->ConfMemberId == -1 || ConfGroupTable == nullptr) {
    SetLastError(ERR_CHANNEL, "ch %d is not in the Conference! ", appCh);
    return 0;
  }
  const ConfMemberRecord& m = ConfGroupTable[ch->ConfGroupId].Members[ch->ConfMemberId];
  if (group != nullptr) *group = uint32_t(ch->ConfGroupId);
  if (member != nullptr) *member = uint32_t(ch->ConfMemberId);
  Put16(mode, m.JoinMode);
  Put16(speaking, m.Speaking);
  if (silence != nullptr) *silence = m.SilentTicks / TicksPerSecond();
  return 1;
}

}  // namespace vxq
