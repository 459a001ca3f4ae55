// The back ends through which the application reaches a TUP circuit or PCM:
// each turns the request into an event of the circuit or PCM machine under
// Ss7Lock, or reads or writes a field of its record under the same lock (the
// machines write them on the poll thread). Argument errors are set (code 8)
// before any event is given.
#include "ss7/tup/tup_ops.h"

#include <cstring>

#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/life/driver_start.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "platform/sync.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_group.h"
#include "ss7/tup/tup_machine.h"
#include "ss7/tup/tup_tables.h"

namespace vxq {

namespace {

constexpr uint32_t kDialMax = 30;
constexpr uint32_t kIamDigits = 15;
constexpr uint32_t kAppendMax = 15;

TupCicRecord* CicOf(const ChannelRecord* ch) {
  return ch != nullptr && ch->CircuitIndex < TupCicTotal ? &CIC_INFO[ch->CircuitIndex] : nullptr;
}

uint32_t Event(TupCicRecord* c, uint16_t event, const uint8_t* data = nullptr, uint16_t param = 0) {
  plat::CriticalSectionGuard guard(Ss7Lock);
  return OnCicEvnt(event, c, data, param);
}

// -1 for a channel without circuit (the exports check it first).
int32_t NoCircuit() {
  SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
  return -1;
}

// The characters that have an address code, the others dropped.
uint32_t CodedDigits(const char* number, char* out, uint32_t max) {
  uint32_t n = 0;
  for (const char* p = number; *p != '\0'; ++p) {
    if (TupDigitToCode(*p) == kTupNoCode) continue;
    if (n < max) out[n] = *p;
    ++n;
  }
  return n;
}

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

bool CheckTupBlockMode(uint32_t mode) {
  if (mode >= 1 && mode <= 3) return true;
  SetLastError(ERR_PARAM, "Invalid Parameter! dwBlockMode must be 1..3!");
  return false;
}

TupPcmRecord* PcmRecord(uint32_t pcm) {
  TupPcmRecord* p = TupPcmOf(pcm);
  if (p == nullptr) SetLastError(ERR_NOT_SUPPORTED, "Operation not supported! pcm=%u", unsigned(pcm));
  return p;
}

int32_t PcmEvent(uint32_t pcm, uint16_t event) {
  TupPcmRecord* p = PcmRecord(pcm);
  if (p == nullptr) return -1;
  plat::CriticalSectionGuard guard(Ss7Lock);
  OnTupPcmEvnt(event, p, nullptr, 0);
  return 0;
}

int32_t RemotePcm(uint32_t pcm, uint32_t mode, uint16_t firstEvent) {
  if (CheckDpcRoute(pcm) == 0 || !CheckTupBlockMode(mode)) return -1;
  return PcmEvent(pcm, uint16_t(firstEvent + mode - 1));
}

// The backward message of a KB: heading and, for ACM, its indicator octet.
bool KbMessage(TupCicRecord* c, uint8_t kb, uint8_t msg[2]) {
  static constexpr uint8_t kSimple[18] = {0,       0,       TUP_SLB, TUP_STB, TUP_SEC, TUP_UNN,
                                          0,       0,       TUP_GRQ, TUP_SEC, TUP_CGC, TUP_ADI,
                                          TUP_CFL, TUP_LOS, TUP_SST, TUP_ACB, TUP_DPN, TUP_SSB};
  msg[1] = 0;
  if (kb == 1 || kb == 6 || kb == 7) {
    const uint8_t want = kb == 7 ? 2 : 1;
    uint8_t octet = c->AcmOctet;
    if ((octet & 3) != want) octet = uint8_t((TupConfig.DefaultACM & ~3u) | want);
    c->AcmOctet = octet;
    msg[0] = TUP_ACM;
    msg[1] = octet;
    return true;
  }
  if (kb >= sizeof kSimple || kSimple[kb] == 0) return false;
  msg[0] = kSimple[kb];
  return true;
}

}  // namespace

int32_t TupCircuitAppCh(int32_t circuit) {
  if (circuit < 0 || uint32_t(circuit) >= TupCicTotal) return -1;
  const ChannelRecord* ch = CIC_INFO[circuit].Ch;
  return ch != nullptr ? ch->AppCh : -1;
}

int32_t TupPickup(ChannelRecord* ch) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  return Event(c, TupEv::E_APP_LocalPickup) != 0 ? 1 : -1;
}

int32_t TupPickupAnx(ChannelRecord* ch, int32_t mode) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  uint8_t data[sizeof mode];
  std::memcpy(data, &mode, sizeof mode);
  return Event(c, TupEv::E_APP_LocalPickup, data, sizeof mode) != 0 ? 1 : -1;
}

int32_t TupHangup(ChannelRecord* ch) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  plat::CriticalSectionGuard guard(Ss7Lock);
  const uint32_t handled = OnCicEvnt(TupEv::E_APP_LocalHangup, c, nullptr, 0);
  c->StoredIamLength = 0;
  std::memset(c->StoredIam, 0, sizeof c->StoredIam);
  return handled != 0 ? 1 : -1;
}

int32_t TupSearchIdleCallOutCh(uint32_t mode, uint32_t value) {
  plat::CriticalSectionGuard guard(Ss7Lock);
  int32_t index = TupCtrlListTake(mode, value);
  if (index < 0) index = TupOtherListTake(mode, value);
  if (index < 0) return -1;
  OnCicEvnt(TupEv::E_APP_SearchIdleCh, &CIC_INFO[index], nullptr, 0);
  return index;
}

int32_t TupAutoDial(ChannelRecord* ch, const char* number) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  char digits[kDialMax + 1] = {};
  const uint32_t n = CodedDigits(number, digits, kDialMax);
  if (n > kDialMax) {
    SetLastError(ERR_PARAM, "phone-number-length must <= 30");
    return -1;
  }
  plat::CriticalSectionGuard guard(Ss7Lock);
  const uint32_t first = n < kIamDigits ? n : kIamDigits;
  if (OnCicEvnt(TupEv::E_APP_AutoDial, c, Bytes(digits), uint16_t(first)) == 0) return -1;
  if (n > first) OnCicEvnt(TupEv::E_APP_AppendPhoNum, c, Bytes(digits + first), uint16_t(n - first));
  return 0;
}

int32_t TupAutoDialEx(ChannelRecord* ch, const char* number, uint16_t value) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  {
    plat::CriticalSectionGuard guard(Ss7Lock);
    c->CallerNature = uint8_t(value & 15);
  }
  return TupAutoDial(ch, number);
}

int32_t TupAppendPhoNum(ChannelRecord* ch, const char* number) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit() + 1;
  char digits[kAppendMax + 1] = {};
  const uint32_t n = CodedDigits(number, digits, kAppendMax);
  if (n > kAppendMax) {
    SetLastError(ERR_PARAM, "phone-number-length must <= 16");
    return 0;
  }
  if (Event(c, TupEv::E_APP_AppendPhoNum, Bytes(digits), uint16_t(n)) != 0) return 1;
  if (ApiLogOn()) LogReturnError();
  return 0;
}

int32_t TupSetTxCallerId(ChannelRecord* ch, const char* text) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  plat::CriticalSectionGuard guard(Ss7Lock);
  const int32_t count = TupStoreTxCallerId(c, text);
  if (count < 0) return -1;
  OnCicEvnt(TupEv::E_APP_SetTxCallerId, c, nullptr, 0);
  return count;
}

int32_t TupGetTxCallerId(ChannelRecord* ch, char* buf) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  plat::CriticalSectionGuard guard(Ss7Lock);
  const TupCallFields& f = c->Call;
  const uint32_t count = f.TxCallerCount < 2 * sizeof f.TxCaller ? f.TxCallerCount : 2 * sizeof f.TxCaller;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = uint8_t((f.TxCaller[i / 2] >> (4 * (i & 1))) & 15);
    buf[n++] = code == kTupEndOfPulsing ? '?' : char('0' + code);
  }
  if (n != 0 && buf[n - 1] == '?') --n;
  buf[n] = '\0';
  return int32_t(n);
}

int32_t TupSetAutoCallDirection(ChannelRecord*, uint32_t, uint32_t) { return 0; }

int32_t TupGetAutoCallDirection(ChannelRecord* ch, uint32_t* direction) {
  if (BoardTable[ch->Board].SpyFlag != 0) {
    *direction = 3;
    return 0;
  }
  if (TupOpsEnabled() == 0) return 0;
  *direction = 2;
  return 1;
}

int32_t TupSetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  plat::CriticalSectionGuard guard(Ss7Lock);
  c->AnswerWait = int32_t(int64_t(seconds) * 1000 / TickMs());
  return 0;
}

int32_t TupSetKB(ChannelRecord* ch, uint8_t kb) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  plat::CriticalSectionGuard guard(Ss7Lock);
  uint8_t msg[2];
  if (!KbMessage(c, kb, msg)) {
    SetLastError(ERR_PARAM, "Error: KB=%d out of range! pcm=%u ts=%u", int(kb), unsigned(c->Pcm), unsigned(c->Ts));
    return -1;
  }
  return OnCicEvnt(TupEv::E_APP_SetBckStpMsg, c, msg, sizeof msg) != 0 ? 0 : -1;
}

int32_t TupBlockLocalCh(ChannelRecord* ch) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  return Event(c, TupEv::E_APP_BlockCircuit) != 0 ? 0 : -1;
}

int32_t TupUnblockLocalCh(ChannelRecord* ch) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  return Event(c, TupEv::E_APP_UnblockCircuit) != 0 ? 0 : -1;
}

uint32_t TupQueryLocalChBlockState(ChannelRecord* ch) {
  const TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return 0;
  plat::CriticalSectionGuard guard(Ss7Lock);
  return c->Call.BlockWord;
}

int32_t TupBlockRemoteCh(ChannelRecord* ch) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  if (CheckDpcRoute(c->Pcm) == 0) return -1;
  return Event(c, TupEv::E_APP_BlockRemoteCircuit) != 0 ? 0 : -1;
}

int32_t TupUnblockRemoteCh(ChannelRecord* ch) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  if (CheckDpcRoute(c->Pcm) == 0) return -1;
  return Event(c, TupEv::E_APP_UnblockRemoteCircuit) != 0 ? 0 : -1;
}

int32_t TupGetRemoteChBlockStatus(ChannelRecord* ch) {
  const TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  plat::CriticalSectionGuard guard(Ss7Lock);
  return int32_t(c->RemoteBlock);
}

uint32_t TupQueryLocalPcmBlockState(uint32_t pcm) {
  const TupPcmRecord* p = TupPcmOf(pcm);
  if (p == nullptr) return 0;
  plat::CriticalSectionGuard guard(Ss7Lock);
  return p->LocalBlock;
}

int32_t TupBlockLocalPcm(uint32_t pcm) { return PcmEvent(pcm, TupEv::E_APP_BlockPcm); }
int32_t TupUnblockLocalPcm(uint32_t pcm) { return PcmEvent(pcm, TupEv::E_APP_UnblockPcm); }

int32_t TupBlockRemotePcm(uint32_t pcm, uint32_t mode) { return RemotePcm(pcm, mode, TupEv::E_APP_RemotePcmBlock); }
int32_t TupUnblockRemotePcm(uint32_t pcm, uint32_t mode) {
  return RemotePcm(pcm, mode, TupEv::E_APP_RemotePcmUnblock);
}

int32_t TupGetRemotePcmBlockStatus(uint32_t pcm, int32_t mode) {
  if (!CheckTupBlockMode(uint32_t(mode))) return -1;
  const TupPcmRecord* p = PcmRecord(pcm);
  if (p == nullptr) return -1;
  plat::CriticalSectionGuard guard(Ss7Lock);
  return int32_t(p->RemoteGroupBlock[mode - 1]);
}

// The callee-hold word of a talking circuit: 0, or -1 with code 3.
int32_t TupSetCalleeHoldFlag(ChannelRecord* ch, int32_t flag) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (ReadChState(c->CallData) != S_CALL_TALKING) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
    return -1;
  }
  c->CalleeHold = uint32_t(flag);
  return 0;
}

// Type 1: the heading of the last answer (ANU, ANC or ANN) the circuit
// received: 1 with it written; other types -1.
int32_t TupGetFlag(ChannelRecord* ch, int32_t type, uint32_t* value) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr || type != 1 || value == nullptr) return -1;
  plat::CriticalSectionGuard guard(Ss7Lock);
  *value = c->AnswerHeading;
  return 1;
}

int32_t TupSetTxOriginalCalled(ChannelRecord* ch, const char* number) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  const size_t n = std::strlen(number);
  if (n > kTupCallerIdMax) {
    SetLastError(ERR_PARAM, "Error: length of caller-ID out of range! pcm=%u ts=%u", unsigned(c->Pcm),
                 unsigned(c->Ts));
    return -1;
  }
  uint8_t packed[sizeof c->Call.TxOrigCalled] = {};
  for (size_t i = 0; i < n; ++i) {
    if (number[i] < '0' || number[i] > '9') {
      SetLastError(ERR_PARAM, "Error: phone number of callee-ID must be 0..9! pcm=%u ts=%u", unsigned(c->Pcm),
                   unsigned(c->Ts));
      return -1;
    }
    packed[i / 2] |= uint8_t((number[i] - '0') << (4 * (i & 1)));
  }
  plat::CriticalSectionGuard guard(Ss7Lock);
  std::memcpy(c->Call.TxOrigCalled, packed, sizeof packed);
  c->Call.TxOrigCalledCount = uint32_t(n);
  return int32_t(n);
}

int32_t TupSetParameter(ChannelRecord* ch, uint32_t msgType, uint32_t param, uint32_t length, const uint8_t* data) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  // Every parameter here is one byte: nothing to read is a parameter error.
  if (length == 0 || data == nullptr) {
    SetLastError(ERR_PARAM, "operation failed for parameter error!");
    return -1;
  }
  plat::CriticalSectionGuard guard(Ss7Lock);
  if ((msgType == TUP_IAM || msgType == TUP_IAI) && param == 1) {
    c->TxCategory = data[0];
  } else if (msgType == TUP_IAI && param == 0) {
    c->Call.TxOrigCalledNature = uint8_t(data[0] & 15);
  } else if (msgType == TUP_IAI && param == 2) {
    c->CallerNature = uint8_t(data[0] & 15);
  } else {
    SetLastError(ERR_PARAM, "operation failed for parameter error!");
    return -1;
  }
  return 0;
}

int32_t TupGetParameter(ChannelRecord* ch, uint32_t msgType, uint32_t param, uint8_t* buffer, uint32_t size,
                        uint32_t* length) {
  TupCicRecord* c = CicOf(ch);
  if (c == nullptr) return NoCircuit();
  if (msgType != TUP_IAM || param != 227) {
    SetLastError(ERR_PARAM, "Unknown Message type code\n");
    return -1;
  }
  // The CIC field is two bytes: a smaller buffer gets nothing.
  if (buffer == nullptr || size < 2) {
    SetLastError(ERR_PARAM, "operation failed for parameter error!");
    return -1;
  }
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (c->StoredIamLength < 9) {
    SetLastError(ERR_STATE, "operation failed: no IAM received! pcm=%u ts=%u", unsigned(c->Pcm), unsigned(c->Ts));
    return -1;
  }
  buffer[0] = c->StoredIam[7];
  buffer[1] = c->StoredIam[8];
  if (length != nullptr) *length = 2;
  return 0;
}

}  // namespace vxq
