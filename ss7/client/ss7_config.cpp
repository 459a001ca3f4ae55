// [SS7]: the client's switches, the addresses of the servers and of this
// machine, and the PCMs whose circuits run ISUP; and whether SS7 is present
// at all.
#include <cstdio>
#include <cstring>

#include "frame/tables/board_table.h"
#include "frame/api/last_error.h"
#include "platform/format.h"
#include "platform/ini.h"
#include "ss7/client/ss7_client.h"

namespace vxq {

uint32_t AutoHandleTup = 1;
uint32_t AutoHandleIsup = 1;
uint32_t GetMsuOnAutoHandle = 0;
uint32_t DebugViewSs7ClientProc = 0;
uint32_t AutoHandleTcap = 1;
uint32_t AutoHandleSccp = 1;
uint32_t UseTcpIp = 1;
uint32_t UseSctp = 0;
uint32_t AppHandleMtp2Msu = 0;

namespace {

constexpr char kSection[] = "SS7";
constexpr uint32_t kDefaultPort = 5150;
constexpr uint32_t kAddressTextSize = 49;  // at most 48 characters
constexpr char kTextError[] = "SS7-config error: \"%s=%s\"";

struct Flag {
  const char* key;
  uint32_t* value;
  int32_t def;
};

// "a.b.c.d:port-n" (withPort) or "a.b.c.d-n": false for 0.0.0.0 or a number
// that is no address byte.
bool ParseAddress(const char* text, bool withPort, Ss7ServerAddress* out) {
  int v[4] = {0, 0, 0, 0};
  int port = int(kDefaultPort), number = 0;
  if (withPort) {
    const int n = std::sscanf(text, "%d.%d.%d.%d:%d-%d", &v[0], &v[1], &v[2], &v[3], &port, &number);
    // Without a port the text may still carry the trailing number.
    if (n == 4) std::sscanf(text, "%*d.%*d.%*d.%*d-%d", &number);
  } else {
    std::sscanf(text, "%d.%d.%d.%d-%d", &v[0], &v[1], &v[2], &v[3], &number);
  }
  uint32_t ip = 0;
  for (int i = 0; i < 4; ++i) {
    if (v[i] < 0 || v[i] > 255) return false;
    ip |= uint32_t(v[i]) << (8 * i);
  }
  out->Ip = ip;
  out->Port = uint32_t(port);
  out->Number = uint32_t(number);
  return ip != 0;
}

bool ReadAddress(const char* file, const char* key, const char* def, bool withPort, bool allowNone,
                 Ss7ServerAddress* out) {
  char text[kAddressTextSize];
  plat::GetPrivateProfileStringA(kSection, key, def, text, sizeof text, file);
  if (ParseAddress(text, withPort, out)) return true;
  if (allowNone && out->Ip == 0) {
    *out = Ss7ServerAddress{};
    return true;
  }
  SetLastError(ERR_CONFIG, kTextError, key, text);
  return false;
}

bool BoardIsSpy(int32_t board) { return board >= 0 && board < kMaxBoards && BoardTable[board].SpyFlag != 0; }

}  // namespace

uint32_t HasSs7Pcm() {
  for (int32_t pcm = 0; pcm < TotalPcm; ++pcm) {
    const PcmLinkRecord& r = PcmLinkTable[pcm];
    if (r.InUse != 1 || BoardIsSpy(r.Board)) continue;
    if (r.PcmSignalingMode == PCM_SS7) {
      Ss7Configured = 1;
      return 1;
    }
  }
  return 0;
}

uint32_t ReadSs7Config(const char* file) {
  const Flag flags[] = {
      {"AutoHandleTup", &AutoHandleTup, 1},   {"GetMsuOnAutoHandle", &GetMsuOnAutoHandle, 0},
      {"DebugViewSs7ClientProc", &DebugViewSs7ClientProc, 0},
      {"AutoHandleIsup", &AutoHandleIsup, 1}, {"AutoHandleTcap", &AutoHandleTcap, 1},
      {"AutoHandleSccp", &AutoHandleSccp, 1}, {"UseTcpIp", &UseTcpIp, 1},
      {"UseSctp", &UseSctp, 0},               {"AppHandleMtp2Msu", &AppHandleMtp2Msu, 0},
  };
  for (const Flag& f : flags) *f.value = plat::GetPrivateProfileIntA(kSection, f.key, f.def, file);

  if (!ReadAddress(file, "Ss7ServerIP", "127.0.0.1:5150-0", true, false, &Ss7ServerAddr[kMasterServer])) return 0;
  if (!ReadAddress(file, "LocalIP", "127.0.0.1-0", false, false, &Ss7LocalAddr)) return 0;
  if (!ReadAddress(file, "SecondServerIP", "0.0.0.0:5150-0", true, true, &Ss7ServerAddr[kSlaveServer])) return 0;
  if (Ss7ServerAddr[kSlaveServer].Ip != 0) {
    Ss7TwoServers = 1;
    Ss7Servers[kMasterServer].InService = 0;
    Ss7Servers[kSlaveServer].InService = 0;
    Ss7ServerIsLocal = 0;
  } else {
    Ss7TwoServers = 0;
    Ss7Servers[kMasterServer].InService = 1;
    Ss7Servers[kSlaveServer].InService = 0;
    Ss7ServerIsLocal = Ss7ServerAddr[kMasterServer].Ip == Ss7LocalAddr.Ip ? 1 : 0;
  }
  Ss7Servers[kMasterServer].ServerIndex = kMasterServer;
  Ss7Servers[kMasterServer].State = S_DISCONNECTED;
  Ss7Servers[kSlaveServer].ServerIndex = kSlaveServer;
  Ss7Servers[kSlaveServer].State = S_DISCONNECTED;

  const auto total = int32_t(plat::GetPrivateProfileIntA(kSection, "TotalIsupPcm", 0, file));
  if (total < 0 || total > TotalPcm || total > kMaxPcm) {
    SetLastError(ERR_CONFIG, "SS7-config error: \"%s=%d\"", "TotalIsupPcm", total);
    return 0;
  }
  for (int32_t n = 0; n < total; ++n) {
    char key[24];
    char value[20];  // at most 19 characters
    plat::FormatText(key, sizeof key, "IsupPcm[%d]", n);
    plat::GetPrivateProfileStringA(kSection, key, "LocalPcm[-1]", value, sizeof value, file);
    int pcm = -1;
    std::sscanf(value, "LocalPcm[%d]", &pcm);
    if (pcm < 0 || pcm >= TotalPcm || PcmLinkTable[pcm].PcmSignalingMode != PCM_SS7) {
      SetLastError(ERR_CONFIG, kTextError, key, value);
      return 0;
    }
    PcmLinkTable[pcm].Ss7UserPart = 1;
  }
  AutoHandleIsup = total != 0 ? plat::GetPrivateProfileIntA(kSection, "AutoHandleIsup", 1, file) : 0;
  return 1;
}

}  // namespace vxq
