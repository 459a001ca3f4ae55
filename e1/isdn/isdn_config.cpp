// [ISDN], the ISDN start and close, and the ISDN API switch.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "e1/isdn/isdn_binding.h"
#include "e1/isdn/isdn_events.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/isdn/isdn_raw_ring.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log.h"
#include "frame/queues/ring_buffer.h"
#include "frame/tables/board_table.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

std::atomic<uint32_t> IsdnApiOpenFlag{0};
uint32_t UseISDNMode = 0;
int32_t TotalUserLinker = 0;
int32_t TotalNetLinker = 0;
uint32_t AutoHandleIsdn = 1;
uint32_t UserSideAutoSendAck = 1, NetSideAutoSendAck = 1, WaitHangupTime = 1600, IsdnMaxWaitAutoDialAnswerTime = 60;
uint8_t IsdnCrcMode[kMaxPcm];
uint32_t IsdnLinkCardTypes[kMaxIsdnLinks];
char IsdnCalloutCallerIds[kMaxPcm][kCalloutCallerIdSize];
char IsdnDefaultCalloutCallerId[kCalloutCallerIdSize];

namespace {

constexpr char kSection[] = "ISDN";
constexpr char kAbsent[] = "\x01";  // no key has this value

bool OnSpyBoard(const PcmLinkRecord& r) {
  return r.Board >= 0 && r.Board < kMaxBoards && BoardTable[r.Board].SpyFlag != 0;
}

// The reading's error text: the head with the file and section, then one
// line of the failure.
class ConfigText {
 public:
  explicit ConfigText(const char* file) {
    plat::FormatText(head_, sizeof head_, "Error reading CFG-file: \n\n%s\n[%s]\n", file, kSection);
  }
  template <class... A>
  uint32_t Fail(const char* fmt, A... args) {
    char line[kLastErrMsgSize];
    plat::FormatText(line, sizeof line, fmt, args...);
    SetLastError(ERR_CONFIG, "%s%s", head_, line);
    return 0;
  }

 private:
  char head_[kLastErrMsgSize];
};

// The key's value, or false when the key is absent.
bool ReadKey(const char* file, const char* key, char* buf, uint32_t size) {
  plat::GetPrivateProfileStringA(kSection, key, kAbsent, buf, size, file);
  return std::strcmp(buf, kAbsent) != 0;
}

int32_t ReadInt(const char* file, const char* key, int32_t def) {
  return static_cast<int32_t>(plat::GetPrivateProfileIntA(kSection, key, def, file));
}

struct SideKeys {
  const char* total;  // TotalUserLinker
  const char* link;   // UserPcmLink
  const char* crc;    // UserCRCMode
  uint32_t mode;      // the signalling mode the PCM must have
  const char* ack;    // UserSideAutoSendAck
  uint32_t* ackValue;
};

// The links of one side, numbered from first. total is what the count key
// said; the count against the card-type table is the caller's.
uint32_t ReadTotal(const char* file, ConfigText& text, const SideKeys& k, int32_t* total) {
  char value[32];
  if (!ReadKey(file, k.total, value, sizeof value)) return text.Fail("\"%s=\" must be specified!", k.total);
  *total = ReadInt(file, k.total, 0);
  if (*total < 0 || *total > kMaxIsdnLinks) return text.Fail("\"%s\" out of range!", k.total);
  return 1;
}

uint32_t ReadLinks(const char* file, ConfigText& text, const SideKeys& k, int32_t total, int32_t first) {
  for (int32_t n = 0; n < total; ++n) {
    char key[32], value[64], crcKey[32];
    plat::FormatText(key, sizeof key, "%s[%d]", k.link, n);
    if (!ReadKey(file, key, value, sizeof value)) return text.Fail("\"%s=\" must be specified!", key);
    int p = -1;
    if (std::sscanf(value, "LocalPCM[%d]", &p) != 1 || p < 0 || p >= TotalPcm) {
      return text.Fail("\"%s=\" out of range!", key);
    }
    PcmLinkRecord& r = PcmLinkTable[p];
    const char* kind = k.mode == PCM_ISDN_USER ? "UserPcmLink" : "NetPcmLink";
    if (r.PcmSignalingMode != k.mode || r.IsdnLink != -1) {
      return text.Fail("\"%s[%d]=LocalPCM[%d]\" error: collision found!", kind, n, p);
    }
    if (OnSpyBoard(r)) return text.Fail("\"%s[%d]=LocalPCM[%d]\" error: Board=%d run as spy!", kind, n, p, r.Board);
    r.IsdnLink = first + n;
    IsdnLinkCardTypes[first + n] = r.Board >= 0 && r.Board < kMaxBoards ? BoardTable[r.Board].CardType : 0;
    plat::FormatText(crcKey, sizeof crcKey, "%s[%d]", k.crc, n);
    IsdnCrcMode[p] = ReadInt(file, crcKey, 1) > 0 ? 1 : 0;
  }
  *k.ackValue = static_cast<uint32_t>(ReadInt(file, k.ack, 1));
  WaitHangupTime = static_cast<uint32_t>(ReadInt(file, "WaitHangupTime", 1600));
  return 1;
}

void FreeQueues() {
  for (PcmLinkRecord& r : PcmLinkTable) {
    r.pQ_LapdToDss1Status = RingBufFree(r.pQ_LapdToDss1Status);
    r.pQ_LapdToDss1RcvIFrm = RingBufFree(r.pQ_LapdToDss1RcvIFrm);
  }
}

uint32_t CreateQueues() {
  for (int32_t p = 0; p < TotalPcm; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    if (!IsIsdnMode(r.PcmSignalingMode)) continue;
    char name[48], text[kLastErrMsgSize] = {};
    plat::FormatText(name, sizeof name, "Q_LapdToDss1Status[%d]", p);
    r.pQ_LapdToDss1Status = RingBufCreate(name, kLapdStatusQueueSize, text, sizeof text);
    if (r.pQ_LapdToDss1Status != nullptr) {
      plat::FormatText(name, sizeof name, "Q_LapdToDss1RcvIFrm[%d]", p);
      r.pQ_LapdToDss1RcvIFrm = RingBufCreate(name, kLapdIFrameQueueSize, text, sizeof text);
    }
    if (r.pQ_LapdToDss1Status == nullptr || r.pQ_LapdToDss1RcvIFrm == nullptr) {
      FreeQueues();
      SetLastError(ERR_MEMORY, "%s", text);
      return 0;
    }
    r.LapdUnackedIFrames = 0;
  }
  return 1;
}

// One side's module: loaded and initialised, or released again with the
// module's own reason.
uint32_t StartSide(uint32_t side, const char* file) {
  char text[kLastErrMsgSize] = {};
  if (LoadIsdnModule(text, side) == 0) {
    SetLastError(ERR_CONFIG, "%s", text);
    return 0;
  }
  if (DSS1VarInit0(side, file, Dss1EvtHandler, IsdnLinkCardTypes) == 0) {
    char own[kLastErrMsgSize] = {};
    if (DSS1GetLastErrMsg(side, own) == 0) SetLastError(ERR_CONFIG, "%s", own);
    FreeIsdnModule(side);
    return 0;
  }
  return 1;
}

}  // namespace

uint32_t HasIsdnPcm() {
  for (int32_t p = 0; p < TotalPcm; ++p) {
    const PcmLinkRecord& r = PcmLinkTable[p];
    if (r.InUse != 0 && !OnSpyBoard(r) && IsIsdnMode(r.PcmSignalingMode)) return 1;
  }
  return 0;
}

uint32_t ReadIsdnConfig(const char* file) {
  for (PcmLinkRecord& r : PcmLinkTable) {
    r.IsdnLink = -1;
    r.LapdSendCredit = kLapdInitialCredit;
    r.pQ_LapdToDss1Status = nullptr;
    r.pQ_LapdToDss1RcvIFrm = nullptr;
  }
  std::memset(IsdnCrcMode, 0, sizeof IsdnCrcMode);
  std::memset(IsdnLinkCardTypes, 0, sizeof IsdnLinkCardTypes);
  ConfigText text(file);
  UseISDNMode = static_cast<uint32_t>(ReadInt(file, "UseISDNMode", 0));
  TotalUserLinker = TotalNetLinker = 0;
  if (UseISDNMode > 2) return text.Fail("%s=\n\nparameter %s out of range!", "UseISDNMode", "UseISDNMode");
  const SideKeys user{"TotalUserLinker", "UserPcmLink", "UserCRCMode", PCM_ISDN_USER, "UserSideAutoSendAck",
                      &UserSideAutoSendAck};
  const SideKeys net{"TotalNetLinker", "NetPcmLink", "NetCRCMode", PCM_ISDN_NET, "NetSideAutoSendAck",
                     &NetSideAutoSendAck};
  int32_t users = 0, nets = 0;
  if (UseISDNMode != 1) {
    if (ReadTotal(file, text, user, &users) == 0 || ReadLinks(file, text, user, users, 0) == 0) return 0;
    TotalUserLinker = users;
  }
  if (UseISDNMode != 0) {
    if (ReadTotal(file, text, net, &nets) == 0) return 0;
    // The network links are numbered after the user links, and the module's
    // card-type table holds 200 links in all.
    if (users + nets > kMaxIsdnLinks) {
      return text.Fail("\"TotalUserLinker=%d\" + \"TotalNetLinker=%d\" out of range! (at most %d links in all)", users,
                       nets, kMaxIsdnLinks);
    }
    if (ReadLinks(file, text, net, nets, users) == 0) return 0;
    TotalNetLinker = nets;
  }
  char value[64];
  plat::GetPrivateProfileStringA(kSection, "CalloutCallerId", "", value, sizeof value, file);
  if (std::strlen(value) >= kCalloutCallerIdSize) {
    return text.Fail("CalloutCallerId=%s\n\nlength=%d of caller-ID out of range!", value, int(std::strlen(value)));
  }
  plat::FormatText(IsdnDefaultCalloutCallerId, sizeof IsdnDefaultCalloutCallerId, "%s", value);
  for (int32_t p = 0; p < TotalPcm; ++p) {
    char key[32];
    plat::FormatText(key, sizeof key, "CalloutCallerId[%d]", p);
    plat::GetPrivateProfileStringA(kSection, key, "Unknown", value, sizeof value, file);
    if (std::strlen(value) >= kCalloutCallerIdSize) {
      return text.Fail("CalloutCallerId[%d]=%s\n\nlength=%d of caller-ID out of range!", p, value,
                       int(std::strlen(value)));
    }
    const char* id = std::strcmp(value, "Unknown") == 0 ? IsdnDefaultCalloutCallerId : value;
    plat::FormatText(IsdnCalloutCallerIds[p], kCalloutCallerIdSize, "%s", id);
  }
  AutoHandleIsdn = static_cast<uint32_t>(ReadInt(file, "AutoHandleIsdn", 1));
  IsdnMaxWaitAutoDialAnswerTime = static_cast<uint32_t>(ReadInt(file, "MaxWaitAutoDialAnswerTime", 60));
  SetLastErrMsgText("");
  return 1;
}

uint32_t InitIsdn(const char* file) {
  if (ReadIsdnConfig(file) == 0) return 0;
  if (CreateQueues() == 0) return 0;
  if (AutoHandleIsdn == 0) AllocIsdnRawRings();
  for (IsdnModuleBinding& b : IsdnBindings) plat::FormatText(b.File, sizeof b.File, "%s", IsdnModuleFile());
  if (TotalUserLinker > 0 && StartSide(0, file) == 0) {
    FreeQueues();
    FreeIsdnRawRings();
    return 0;
  }
  if (TotalNetLinker > 0 && StartSide(1, file) == 0) {
    FreeIsdnModule(0);
    FreeQueues();
    FreeIsdnRawRings();
    return 0;
  }
  SendIsdnCrcModes();
  return 1;
}

void CloseIsdn() {
  if (TotalUserLinker > 0) FreeIsdnModule(0);
  if (TotalNetLinker > 0) FreeIsdnModule(1);
  FreeQueues();
  FreeIsdnRawRings();
}

uint32_t EnableIsdnApi() {
  IsdnApiOpenFlag.store(1);
  return 1;
}

uint32_t DisableIsdnApi() {
  IsdnApiOpenFlag.store(0);
  return 1;
}

uint32_t CheckIsdnApiOpen() {
  const uint32_t open = IsdnApiOpenFlag.load();
  if (open == 0) SetLastError(ERR_NOT_SUPPORTED, "Error: Operation not supported because ISDNApi has not open!");
  return open;
}

bool IsdnApiIsOpen() { return IsdnApiOpenFlag.load() != 0; }

uint32_t CheckIsdnApiOpen(int32_t ch) {
  if (CheckIsdnApiOpen() != 0) return 1;
  LogChReturnError(ch);
  return 0;
}

uint32_t IsdnApiOpen() { return IsdnApiIsOpen() ? 1 : 0; }

}  // namespace vxq
