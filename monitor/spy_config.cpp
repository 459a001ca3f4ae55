// [SpyPcm], [SS7Spy] and [AppSpyCICTable] into the monitoring tables. Each
// failure is one line after the header of the monitoring configuration (the
// section shown is always "SpyPcm"), LastErrCode 0, and releases what was
// built; a good configuration leaves LastErrMsg as it found it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "board/hw_wrappers.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/config/config_reader.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "monitor/spy_start.h"
#include "monitor/spy_tables.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

namespace {

constexpr char kHeader[] =
    "fail to start RiRuv driver\xEF\xBC\x9A"
    "following errors in configuration file are detected:\n\n%s\n[%s]\n";
constexpr char kOutOfRange[] = "\"%s\"  parameter is out of range! ";

// A failing check: its line after the section's header, code 0; 0.
template <class... A>
uint32_t Fail(const ConfigSection& section, const char* fmt, A... args) {
  ConfigFail(section, fmt, args...);
  return 0;
}

std::vector<uint8_t> g_listMarks;  // per trunk number: it carries circuits of some list

void ReadText(const char* section, const char* key, const char* def, char* buf, uint32_t size, const char* file) {
  plat::GetPrivateProfileStringA(section, key, def, buf, size, file);
}

int32_t ReadInt(const char* section, const char* key, int32_t def, const char* file) {
  return static_cast<int32_t>(plat::GetPrivateProfileIntA(section, key, def, file));
}

int32_t ParseSpyPcm(const char* text) {
  int n = -1;
  if (std::sscanf(text, "SpyPcm[%d]", &n) != 1) return -1;
  return n;
}

bool IsTrunkNumber(int32_t n) { return n >= 0 && n < TotalSpyPcm; }

const PcmLinkRecord& FirstPcmOf(int32_t trunk) { return PcmLinkTable[SpyPcmTable[trunk].Dir[0].Pcm]; }

void ReleaseTables() {
  if (SpyPcmTable != nullptr) {
    for (int32_t n = 0; n < TotalSpyPcm; ++n) {
      for (const SpyDirBlock& d : SpyPcmTable[n].Dir) {
        PcmLinkRecord* r = PcmAt(d.Pcm);
        if (r != nullptr && r->SpyPcm == uint16_t(n)) r->SpyPcm = kSpyNoPcm;
      }
    }
  }
  delete[] SpyPcmTable;
  SpyPcmTable = nullptr;
  TotalSpyPcm = 0;
  FreeSs7SpyTables();
  delete[] AppSpyCicTable;
  AppSpyCicTable = nullptr;
  TotalAppSpyCIC = 0;
  g_listMarks.clear();
}

uint32_t Refuse() {
  SetLastErrCode(ERR_CONFIG);
  ReleaseTables();
  return 0;
}

// Board channels of the first PCM, in timeslot order, that have a partner
// in direction 1: the trunk's slots with channels.
int32_t SlotsWithChannels(const PcmLinkRecord& p) {
  int32_t v = 0;
  for (int32_t ch : p.TsToBoardCh) {
    if (ch < 0) continue;
    if (BoardChannel(p.Board, ch) == nullptr || BoardChannel(p.Board, ch + p.PcmMaxCh) == nullptr) break;
    ++v;
  }
  return v;
}

int32_t TimeslotsWithChannels(const PcmLinkRecord& p) {
  int32_t v = 0;
  for (int32_t ch : p.TsToBoardCh) v += ch >= 0 ? 1 : 0;
  return v;
}

// Step 3: trunk n from "Pcm[a],Pcm[b]".
uint32_t ReadTrunk(const char* file, const ConfigSection& text, int32_t n, uint32_t* isdn, uint32_t* ss1) {
  char key[32];
  char value[199];
  plat::FormatText(key, sizeof key, "SpyPCM[%d]", n);
  ReadText("SpyPcm", key, "Pcm[-1],Pcm[-1]", value, sizeof value, file);
  int a = -1, b = -1;
  std::sscanf(value, "Pcm[%d],Pcm[%d]", &a, &b);
  if (a < 0 || a >= TotalPcm || b < 0 || b >= TotalPcm) return Fail(text, kOutOfRange, value);
  const PcmLinkRecord& pa = PcmLinkTable[a];
  const PcmLinkRecord& pb = PcmLinkTable[b];
  const bool aSpy = pa.Board >= 0 && pa.Board < kMaxBoards && BoardTable[pa.Board].SpyFlag != 0;
  if (pa.Board < 0 || pb.Board < 0 || !aSpy) {
    return Fail(text, "\"Board[%d]\" is not a monitoring board!", pa.Board < 0 ? -1 : pa.Board);
  }
  if (pa.Board != pb.Board) return Fail(text, "\"SpyPcm[%d]\"  error !%s is not on the same board!", n, value);
  if (pa.BoardPcm % 2 != 0) return Fail(text, "\"PCM[%d]\"  is not even-numbered on the board!", a);
  if (pb.BoardPcm != pa.BoardPcm + 1) return Fail(text, "on-board Pcm[%d] must be nubmered after Pcm[%d]!", b, a);
  for (int32_t j = 0; j < n; ++j) {
    if (SpyPcmTable[j].Dir[0].Pcm == a) {
      return Fail(text, "\"SpyPCM[%d] and SpyPCM[%d]\" repeated configuration !", n, j);
    }
  }
  // The tables hold 31 slots a trunk and 32 ISDN and 32 SS1 trunks.
  if (TimeslotsWithChannels(pa) > kSpySlots) {
    return Fail(text, "\"%s\"  Pcm[%d] has more than %d voice channels!", key, a, kSpySlots);
  }
  SpyPcmRecord& t = SpyPcmTable[n];
  t.Dir[0].Pcm = uint8_t(a);
  t.Dir[1].Pcm = uint8_t(b);
  switch (pa.PcmSignalingMode) {
    case PCM_ISDN_USER:
    case PCM_ISDN_NET:
      if (++*isdn > uint32_t(kSpyTrunkListMax)) {
        return Fail(text, "\"%s\"  more than %d ISDN trunks!", key, kSpyTrunkListMax);
      }
      t.Kind = SPY_ISDN;
      break;
    case PCM_SS1:
      if (++*ss1 > uint32_t(kSpyTrunkListMax)) {
        return Fail(text, "\"%s\"  more than %d SS1 trunks!", key, kSpyTrunkListMax);
      }
      t.Kind = SPY_SS1;
      break;
    case PCM_SS7:
      t.Kind = SPY_SS7_CIRCUITS;
      break;
    default:
      t.Kind = SPY_KIND_NONE;
      break;
  }
  PcmLinkTable[a].SpyPcm = uint16_t(n);
  PcmLinkTable[a].SpyDirection = 0;
  PcmLinkTable[b].SpyPcm = uint16_t(n);
  PcmLinkTable[b].SpyDirection = 1;
  t.Dir[0].LinkUp = t.Dir[1].LinkUp = 0;
  t.BothUp = 0;
  t.IsdnIndex = -1;
  return 1;
}

// Trunk n as a link trunk of set s (messages name the set or the entry as `index`).
uint32_t AddLinkTrunk(const ConfigSection& text, SpyLinkSetRecord& set, uint32_t s, uint32_t index, int32_t n,
                      const char* key) {
  if (!IsTrunkNumber(n)) return Fail(text, kOutOfRange, key);
  if (FirstPcmOf(n).PcmSignalingMode != PCM_SS7) {
    return Fail(text, "\"SpyLinkPcm[%d]\" error configuration,PCM[%d] is unavailable to No.7 signaling!", index,
                     int32_t(SpyPcmTable[n].Dir[0].Pcm));
  }
  if (SpyPcmTable[n].Kind == SPY_SS7_LINK) return Fail(text, "\"SpyLinkPcm[%d]\" repeated configuration!", index);
  set.LinkPcm[set.LinkPcmCount++] = &SpyPcmTable[n];
  SpyPcmTable[n].Kind = SPY_SS7_LINK;
  SpyPcmTable[n].LinkSet = s;
  return 1;
}

// Steps 7.4 and 7.5 (8 for the single form): one CIC-PCM list of a set.
uint32_t ReadCicPcmList(const char* file, const ConfigSection& text, const char* keyFormat, int32_t s,
                        const char* repeatFormat, uint32_t* count, uint32_t* cicPcm, uint32_t* spyPcm) {
  for (int32_t k = 0; k < kSpyCicPcmKeys; ++k) {
    char key[64];
    char value[30];
    if (s >= 0) {
      plat::FormatText(key, sizeof key, keyFormat, s, k);
    } else {
      plat::FormatText(key, sizeof key, keyFormat, k);
    }
    ReadText("SS7Spy", key, "SpyPcm[255]", value, sizeof value, file);
    const int32_t m = ParseSpyPcm(value);
    if (m == 255) continue;
    if (!IsTrunkNumber(m)) return Fail(text, kOutOfRange, key);
    if (FirstPcmOf(m).PcmSignalingMode != PCM_SS7) return Fail(text, "\"%s\"  error configuration! ", key);
    if (g_listMarks[size_t(m)] != 0) {
      return s >= 0 ? Fail(text, repeatFormat, s, k) : Fail(text, repeatFormat, k);
    }
    if (*count >= uint32_t(kSpyCicPcmListMax)) {
      return Fail(text, "\"%s\"  more than %d CIC-PCMs in one list!", key, kSpyCicPcmListMax);
    }
    cicPcm[*count] = uint32_t(k);
    spyPcm[*count] = uint32_t(m);
    ++*count;
    g_listMarks[size_t(m)] = 1;
  }
  return 1;
}

uint32_t ReadLinkSets(const char* file, const ConfigSection& text) {
  SpyLinkSetTable = new (std::nothrow) SpyLinkSetRecord[size_t(TotalSpyLinkSet)]();
  if (SpyLinkSetTable == nullptr) return Fail(text, "Out of memory! ");
  for (int32_t s = 0; s < TotalSpyLinkSet; ++s) {
    SpyLinkSetRecord& set = SpyLinkSetTable[s];
    char key[32];
    char value[199];
    plat::FormatText(key, sizeof key, "SpyLinkSet[%d]", s);
    ReadText("SS7Spy", key, "", value, sizeof value, file);
    if (AddLinkTrunk(text, set, uint32_t(s), uint32_t(s), ParseSpyPcm(value), key) == 0) return 0;
    if (const char* plus = std::strchr(value, '+')) {
      int m = -1;
      if (std::sscanf(plus, "+SpyPcm[%d]", &m) != 1) m = -1;
      if (AddLinkTrunk(text, set, uint32_t(s), uint32_t(s), m, key) == 0) return 0;
    }
    if (ReadCicPcmList(file, text, "SpyLinkSet[%d].SpyCICPcm[%d]", s,
                       "SpyLinkSet[%d].SpyCICPcm[%d] repeated configuration!", &set.TupCount, set.TupCicPcm,
                       set.TupSpyPcm) == 0 ||
        ReadCicPcmList(file, text, "SpyLinkSet[%d].SpyIsupCICPcm[%d]", s,
                       "SpyLinkSet[%d].SpyIsupCICPcm[%d] repeated configuration!", &set.IsupCount, set.IsupCicPcm,
                       set.IsupSpyPcm) == 0) {
      return 0;
    }
    SpyLinkPcmTotal += set.LinkPcmCount;
  }
  return 1;
}

uint32_t ReadSingleSet(const char* file, const ConfigSection& text, int32_t linkPcms) {
  TotalSpyLinkSet = 1;
  SpyLinkSetTable = new (std::nothrow) SpyLinkSetRecord[1]();
  if (SpyLinkSetTable == nullptr) return Fail(text, "Out of memory! ");
  SpyLinkSetRecord& set = SpyLinkSetTable[0];
  for (int32_t d = 0; d < linkPcms; ++d) {
    char key[32];
    char value[199];
    plat::FormatText(key, sizeof key, "SpyLinkPcm[%d]", d);
    ReadText("SS7Spy", key, "SpyPcm[-1]", value, sizeof value, file);
    if (AddLinkTrunk(text, set, 0, uint32_t(d), ParseSpyPcm(value), key) == 0) return 0;
  }
  if (ReadCicPcmList(file, text, "SpyCICPcm[%d]", -1, "SpyCICPcm[%d] repeated configuration!", &set.TupCount,
                     set.TupCicPcm, set.TupSpyPcm) == 0 ||
      ReadCicPcmList(file, text, "SpyIsupCICPcm[%d]", -1, "SpyIsupCICPcm[%d] repeated configuration!",
                     &set.IsupCount, set.IsupCicPcm, set.IsupSpyPcm) == 0) {
    return 0;
  }
  SpyLinkPcmTotal = set.LinkPcmCount;
  return 1;
}

// Steps 6 to 9.
uint32_t ReadSs7Spy(const char* file, const ConfigSection& text) {
  bOpenSpySS7Msu = uint32_t(ReadInt("SS7Spy", "bOpenSpySS7Msu", 0, file));
  SpySpCodeLen = uint32_t(ReadInt("SS7Spy", "SpySpCodeLen", 24, file));
  TotalCicMap = ReadInt("SS7Spy", "TotalCicMap", 0, file);
  TotalSpyLinkSet = ReadInt("SS7Spy", "TotalSpyLinkSet", -1, file);
  const int32_t linkPcms = ReadInt("SS7Spy", "TotalSpyLinkPcm", -1, file);
  if (TotalSpyLinkSet < 1 && linkPcms != 1 && linkPcms != 2) {
    TotalSpyLinkSet = 0;
    return Fail(text, "\"%s\" parameter is out of range! ", "TotalSpyLinkSet or TotalSpyLinkPcm");
  }
  const uint32_t sets = TotalSpyLinkSet >= 1 ? ReadLinkSets(file, text) : ReadSingleSet(file, text, linkPcms);
  if (sets == 0) return 0;
  if (SpyLinkPcmTotal > 0) {
    SpyMtp2LinkTable = new (std::nothrow) SpyMtp2LinkRecord[2 * size_t(SpyLinkPcmTotal)]();
    if (SpyMtp2LinkTable == nullptr) return 0;
  }
  if (TotalCicMap > 0) {
    CicMapTable = new (std::nothrow) CicMapRecord[size_t(TotalCicMap)]();
    if (CicMapTable == nullptr) return 0;
    for (int32_t i = 0; i < TotalCicMap; ++i) {
      char key[32];
      char value[100];
      plat::FormatText(key, sizeof key, "CicMap[%d]", i);
      ReadText("SS7Spy", key, "[-1.-1.-1][-1.-1.-1][-1][-1]-[-1][-1]", value, sizeof value, file);
      CicMapRecord& m = CicMapTable[i];
      int f[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
      std::sscanf(value, "[%d.%d.%d][%d.%d.%d][%d][%d]-[%d][%d]", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                  &f[7], &f[8], &f[9]);
      m = CicMapRecord{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6], f[7], f[8], f[9]};
    }
  } else {
    TotalCicMap = 0;
  }
  return 1;
}

// A spy CIC may only name a slot that carries both direction channels.
bool SlotHasChannels(int32_t n, int32_t t) { return t < SlotsWithChannels(FirstPcmOf(n)); }

uint32_t RefuseCic(const char* key, const char* value) {
  SetLastError(ERR_CONFIG, "\"%s=%s\"  parameter out of range!", key, value);
  return 0;
}

// Step 11.
uint32_t ReadAppSpyCics(const char* file) {
  int32_t c = 0;
  while (c < TotalAppSpyCIC) {
    char key[32];
    char value[30];
    plat::FormatText(key, sizeof key, "AppSpyCIC[%d]", c);
    ReadText("AppSpyCICTable", key, "SpyPcm[-1],-1", value, sizeof value, file);
    int n = -1, a = -1, b = -1;
    if (std::strstr(value, "..") != nullptr) {
      std::sscanf(value, "SpyPcm[%d],%d..%d", &n, &a, &b);
      if (!IsTrunkNumber(n) || a < 0 || a > b || c + (b - a) + 1 > TotalAppSpyCIC) return RefuseCic(key, value);
      const bool t1 = HwGetCardType(uint32_t(FirstPcmOf(n).Board)) != 0;
      if (b > (t1 ? 23 : 30) || !SlotHasChannels(n, b)) return RefuseCic(key, value);
      for (int32_t t = a; t <= b; ++t) {
        AppSpyCicTable[c + t - a] = AppSpyCicEntry{uint32_t(n), uint32_t(t)};
        SpyPcmTable[n].Slots[t].AppCic = uint32_t(c + t - a);
      }
      c += b - a + 1;
    } else {
      std::sscanf(value, "SpyPcm[%d],%d", &n, &a);
      if (a < 0 || a > 29 || !IsTrunkNumber(n) || !SlotHasChannels(n, a)) return RefuseCic(key, value);
      AppSpyCicTable[c] = AppSpyCicEntry{uint32_t(n), uint32_t(a)};
      SpyPcmTable[n].Slots[a].AppCic = uint32_t(c);
      ++c;
    }
  }
  return 1;
}

}  // namespace

void FreeSs7SpyTables() {
  delete[] SpyLinkSetTable;
  SpyLinkSetTable = nullptr;
  TotalSpyLinkSet = 0;
  delete[] SpyMtp2LinkTable;
  SpyMtp2LinkTable = nullptr;
  SpyLinkPcmTotal = 0;
  delete[] CicMapTable;
  CicMapTable = nullptr;
  TotalCicMap = 0;
}

uint32_t ReadSpyConfig(const char* file) {
  char saved[kLastErrMsgSize];
  CopyLastErrMsg(saved);
  ConfigSection text;
  OpenSection(text, file, "SpyPcm", kHeader);
  SpyLinkPcmTotal = 0;
  TotalSpyPcm = ReadInt("SpyPcm", "TotalSpyPcm", 0, file);
  if (TotalSpyPcm == 0) {
    Fail(text, "\"%s\"=%d is invalid! ", "TotalSpyPcm", 0);
    return Refuse();
  }
  ISDNProtocolType = uint32_t(ReadInt("SpyPcm", "ISDNProtocolType", 0, file));
  SpyT1TransE1Line = uint32_t(ReadInt("SpyPcm", "SpyT1TransE1Line", 0, file));
  SpyPcmTable = TotalSpyPcm > 0 ? new (std::nothrow) SpyPcmRecord[size_t(TotalSpyPcm)] : nullptr;
  if (SpyPcmTable == nullptr) {
    TotalSpyPcm = 0;
    SetLastError(ERR_CONFIG, " fail to allocate memory! ");
    return Refuse();
  }
  uint32_t isdn = 0, ss1 = 0;
  for (int32_t n = 0; n < TotalSpyPcm; ++n) {
    if (ReadTrunk(file, text, n, &isdn, &ss1) == 0) return Refuse();
  }
  g_listMarks.assign(size_t(TotalSpyPcm), 0);
  if (Ss7SpyOn == 0) {
    TotalSpyLinkSet = 0;
  } else if (ReadSs7Spy(file, text) == 0) {
    return Refuse();
  }
  g_listMarks.clear();
  TotalAppSpyCIC = ReadInt("AppSpyCICTable", "TotalAppSpyCIC", 0, file);
  if (TotalAppSpyCIC > TotalAppCh) {
    Fail(text, "\"(TotalAppCh=%d)<(TotalAppSpyCIC=%d)\" parameter out of range!", TotalAppCh, TotalAppSpyCIC);
    return Refuse();
  }
  AppSpyCicTable = TotalAppSpyCIC >= 0 ? new (std::nothrow) AppSpyCicEntry[size_t(TotalAppSpyCIC) + 1]() : nullptr;
  if (AppSpyCicTable == nullptr) {
    SetLastError(ERR_CONFIG, " fail to allocate memory! ");
    return Refuse();
  }
  if (ReadAppSpyCics(file) == 0) return Refuse();
  SetLastErrMsgText(saved);
  return 1;
}

void ReleaseSpyTables() { ReleaseTables(); }

}  // namespace vxq
