// The circuit-addressed exports: a local PCM and a timeslot name the ISUP
// or TUP circuit of that timeslot, which is driven through the channel
// exports' back ends or read from its call block. They write no API line;
// the three channel-addressed exports at the end do.
#include "vxq_j8/zkg_api.h"

#include <cctype>
#include <cstring>

#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/api/api_call.h"
#include "frame/api/api_open.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log_buffers.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/format.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_channel_ops.h"
#include "ss7/isup/isup_supervision.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_ops.h"
#include "ss7/tup/tup_tables.h"
#include "vxq_j8/driver_api.h"

namespace vxq {

namespace {

constexpr int32_t kTimeslots = 32;
constexpr size_t kNumberMax = 50;  // characters a number buffer takes
constexpr size_t kDialMax = sizeof(CallDataBlock::DialString) - 1;

// The circuit of (pcm, ts): its call block and channel, and its user part.
struct Circuit {
  bool isup = false;
  IsupCicRecord* isupCic = nullptr;
  TupCicRecord* tupCic = nullptr;
  CallDataBlock* call = nullptr;
  ChannelRecord* ch = nullptr;
};

// The common checks; false gives the failure value. Only a timeslot out of
// range leaves a text, a PCM without SS7 or a timeslot without a circuit
// nothing.
bool FindCircuit(int32_t pcm, int32_t ts, Circuit& c) {
  if (CheckApiOpen(false) == 0 || CheckPcmNumber(uint32_t(pcm)) == 0) return false;
  if (ts < 0 || ts >= kTimeslots) {
    char text[kLastErrMsgSize];
    plat::FormatText(text, sizeof text, "Ts=%d out of range", ts);
    SetLastErrMsgText(text);
    return false;
  }
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  if (r.PcmSignalingMode != PCM_SS7) return false;
  if (r.Ss7UserPart == 1) {
    const uint16_t index = IsupCicIndex[pcm][ts];
    c.isupCic = index != kNoCircuitIndex ? IsupCicAt(index) : nullptr;
    if (c.isupCic == nullptr) return false;
    c.isup = true;
    c.call = &c.isupCic->CallData;
    c.ch = c.isupCic->Ch;
  } else if (r.Ss7UserPart == 0) {
    const uint16_t index = TupCicIndex[pcm][ts];
    c.tupCic = index != kNoCircuitIndex ? TupCicAt(index) : nullptr;
    if (c.tupCic == nullptr) return false;
    c.call = &c.tupCic->CallData;
    c.ch = c.tupCic->Ch;
  } else {
    return false;
  }
  return true;
}

// The same for the operations that need the circuit's channel.
bool FindChannel(int32_t pcm, int32_t ts, Circuit& c) { return FindCircuit(pcm, ts, c) && c.ch != nullptr; }

// The PCM exports' checks: an SS7 PCM of TUP.
bool TupPcm(int32_t pcm) {
  if (CheckApiOpen(false) == 0 || CheckPcmNumber(uint32_t(pcm)) == 0) return false;
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  if (r.PcmSignalingMode != PCM_SS7 || r.Ss7UserPart != 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
    return false;
  }
  return CheckAutoHandleTup(-1) != 0;
}

int32_t Done(int32_t result) { return result == -1 ? -1 : 0; }

// count characters of a number into buf, terminated.
int32_t CopyNumber(char* buf, const char* field, int32_t count) {
  if (buf == nullptr) return -1;
  const int32_t n = count < 0 ? 0 : (count > int32_t(kNumberMax) ? int32_t(kNumberMax) : count);
  std::memcpy(buf, field, size_t(n));
  buf[n] = '\0';
  return n;
}

char* TerminatedAt(char* field, int32_t count) {
  const int32_t n = count < 0 ? 0 : (count > int32_t(kNumberMax) ? int32_t(kNumberMax) : count);
  field[n] = '\0';
  return field;
}

int32_t BlockRemote(int32_t pcm, int32_t ts, bool block) {
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  if (c.isup) {
    if (IsupOpsEnabled() == 0) return -1;
    return Done(block ? IsupBlockRemoteCh(c.ch) : IsupUnblockRemoteCh(c.ch));
  }
  if (TupOpsEnabled() == 0) return -1;
  return Done(block ? TupBlockRemoteCh(c.ch) : TupUnblockRemoteCh(c.ch));
}

int32_t BlockRemotePcm(int32_t pcm, uint32_t mode, bool block) {
  if (CheckApiOpen(false) == 0 || CheckPcmNumber(uint32_t(pcm)) == 0) return -1;
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  if (r.PcmSignalingMode != PCM_SS7 || r.Ss7UserPart > 1) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
    return -1;
  }
  if (r.Ss7UserPart == 0) {
    if (CheckAutoHandleTup(-1) == 0) return -1;
    return Done(block ? TupBlockRemotePcm(uint32_t(pcm), mode) : TupUnblockRemotePcm(uint32_t(pcm), mode));
  }
  if (IsupOpsEnabled() == 0) return -1;
  return Done(block ? IsupBlockRemotePcm(uint32_t(pcm), mode) : IsupUnblockRemotePcm(uint32_t(pcm), mode));
}

// A found circuit index as PCM x 32 + timeslot.
int32_t PcmTs(bool isup, int32_t index) {
  if (index < 0) return -1;
  if (isup) {
    const IsupCicRecord* c = IsupCicAt(uint32_t(index));
    return c != nullptr ? int32_t(c->Pcm) * kTimeslots + c->Ts : -1;
  }
  const TupCicRecord* c = TupCicAt(uint32_t(index));
  return c != nullptr ? int32_t(c->Pcm) * kTimeslots + c->Ts : -1;
}

// "a.b.c" of a point code's three bytes, high byte first.
void PointCodeText(char* out, const uint8_t* pc) {
  plat::FormatText(out, 12, "%d.%d.%d", pc[2], pc[1], pc[0]);
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t ZkgGetCallerId(int32_t pcm, int32_t ts, char* callerId) {
  Circuit c;
  if (!FindCircuit(pcm, ts, c) || callerId == nullptr) return -1;
  const CallDataBlock& b = *c.call;
  const uint32_t count = b.CallerIdLen < kNumberMax ? b.CallerIdLen : uint32_t(kNumberMax);
  int32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (std::isprint(static_cast<unsigned char>(b.CallerId[i])) != 0) callerId[n++] = b.CallerId[i];
  }
  callerId[n] = '\0';
  return n;
}

extern "C" VXQ_API char* ZkgGetCallerIdA(int32_t pcm, int32_t ts) {
  Circuit c;
  if (!FindCircuit(pcm, ts, c)) return nullptr;
  return TerminatedAt(c.call->CallerId, int32_t(c.call->CallerIdLen));
}

extern "C" VXQ_API int32_t ZkgClearCallerId(int32_t pcm, int32_t ts) {
  Circuit c;
  if (!FindCircuit(pcm, ts, c)) return -1;
  c.call->CallerIdLen = 0;
  return 0;
}

extern "C" VXQ_API int32_t ZkgGetPhoNumLen(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? c.call->RxPhoNumLen : -1;
}

extern "C" VXQ_API int32_t ZkgGetPhoNumStr(int32_t pcm, int32_t ts, char* phoNum) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? CopyNumber(phoNum, c.call->RxPhoNum, c.call->RxPhoNumLen) : -1;
}

extern "C" VXQ_API char* ZkgGetPhoNumStrA(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? TerminatedAt(c.call->RxPhoNum, c.call->RxPhoNumLen) : nullptr;
}

extern "C" VXQ_API int32_t ZkgGet1stPhoNumLen(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? int32_t(c.call->FirstPhoNumLen) : -1;
}

extern "C" VXQ_API int32_t ZkgGet1stPhoNumStr(int32_t pcm, int32_t ts, char* phoNum) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? CopyNumber(phoNum, c.call->FirstPhoNum, int32_t(c.call->FirstPhoNumLen)) : -1;
}

extern "C" VXQ_API char* ZkgGet1stPhoNumStrA(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? TerminatedAt(c.call->FirstPhoNum, int32_t(c.call->FirstPhoNumLen)) : nullptr;
}

extern "C" VXQ_API int32_t ZkgPickup(int32_t pcm, int32_t ts) {
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  return Done(c.isup ? IsupPickup(c.ch) : TupPickup(c.ch));
}

extern "C" VXQ_API int32_t ZkgHangup(int32_t pcm, int32_t ts) {
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  return Done(c.isup ? IsupHangup(c.ch) : TupHangup(c.ch));
}

extern "C" VXQ_API int32_t ZkgHangupEx(int32_t pcm, int32_t ts, uint8_t cause) {
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  return Done(c.isup ? IsupHangupEx(c.ch, cause) : TupHangup(c.ch));
}

extern "C" VXQ_API int32_t ZkgAutoDial(int32_t pcm, int32_t ts, const char* phoNum) {
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  const size_t length = phoNum != nullptr ? strnlen(phoNum, kDialMax + 1) : 0;
  if (length < 1 || length > kDialMax) {
    SetLastError(ERR_PARAM, "error length of Phone number=%d", int(length));
    return -1;
  }
  std::memset(c.call->DialString, 0, sizeof c.call->DialString);
  return c.isup ? IsupAutoDial(c.ch, phoNum) : TupAutoDial(c.ch, phoNum);
}

extern "C" VXQ_API int32_t ZkgAppendPhoNum(int32_t pcm, int32_t ts, const char* phoNum) {
  if (phoNum == nullptr || strnlen(phoNum, kNumberMax + 1) > kNumberMax) {
    SetLastError(ERR_PARAM, "Length of szPhoNum must less than or equal to %d", int(kNumberMax));
    return -1;
  }
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  const int32_t result = c.isup ? IsupAppendPhoNum(c.ch, phoNum) : TupAppendPhoNum(c.ch, phoNum);
  return result > 0 ? 0 : -1;
}

extern "C" VXQ_API int32_t ZkgChkAutoDial(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? int32_t(c.call->AutoDialState) : -1;
}

extern "C" VXQ_API int32_t ZkgGetAutoDialFailureReason(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? int32_t(c.call->AutoDialFailureReason) : -1;
}

extern "C" VXQ_API int32_t ZkgGetChState(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? int32_t(ReadChState(*c.call)) : -1;
}

extern "C" VXQ_API int32_t ZkgGetChStateKeepTime(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? int32_t(ReadStateTicks(*c.call) * 8) : -1;
}

extern "C" VXQ_API int32_t ZkgGetPendingReason(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? int32_t(LoadShared(c.call->PendingReason)) : -1;
}

extern "C" VXQ_API int32_t ZkgEnableAutoSendKB(int32_t pcm, int32_t ts, uint32_t flag) {
  Circuit c;
  if (!FindCircuit(pcm, ts, c)) return -1;
  c.call->AutoSendKB = flag;
  return 0;
}

extern "C" VXQ_API int32_t ZkgGetAutoSendKBFlag(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? int32_t(c.call->AutoSendKB) : -1;
}

extern "C" VXQ_API int32_t ZkgSetKB(int32_t pcm, int32_t ts, uint8_t kb) {
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  c.call->KB = kb;
  return c.isup ? IsupSetKB(c.ch, kb) : TupSetKB(c.ch, kb);
}

extern "C" VXQ_API int32_t ZkgGetKB(int32_t pcm, int32_t ts) {
  Circuit c;
  return FindCircuit(pcm, ts, c) ? int32_t(c.call->KB) : -1;
}

extern "C" VXQ_API int32_t ZkgSetTxCallerId(int32_t pcm, int32_t ts, const char* callerId) {
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  if (callerId == nullptr || strnlen(callerId, kNumberMax + 1) > kNumberMax) {
    SetLastError(ERR_PARAM, "length of callerID string out of range! \"CallerId=%.*s\"", int(kNumberMax),
                 callerId != nullptr ? callerId : "(null)");
    return -1;
  }
  return c.isup ? IsupSetTxCallerId(c.ch, callerId) : TupSetTxCallerId(c.ch, callerId);
}

extern "C" VXQ_API int32_t ZkgGetTxCallerId(int32_t pcm, int32_t ts, char* callerId) {
  Circuit c;
  if (!FindChannel(pcm, ts, c) || callerId == nullptr) return -1;
  return c.isup ? IsupGetTxCallerId(c.ch, callerId) : TupGetTxCallerId(c.ch, callerId);
}

extern "C" VXQ_API int32_t ZkgSetISUPCAT(int32_t pcm, int32_t ts, uint8_t category) {
  Circuit c;
  if (!FindCircuit(pcm, ts, c) || !c.isup) return -1;
  c.isupCic->CallingPartyCategory = category;
  return 0;
}

extern "C" VXQ_API int32_t ZkgQueryLocalChBlockState(int32_t pcm, int32_t ts, uint32_t* state) {
  Circuit c;
  if (!FindChannel(pcm, ts, c) || c.isup || state == nullptr) return -1;
  *state = TupQueryLocalChBlockState(c.ch);
  return 0;
}

extern "C" VXQ_API int32_t ZkgBlockLocalCh(int32_t pcm, int32_t ts) {
  Circuit c;
  if (!FindChannel(pcm, ts, c) || c.isup) return -1;
  return TupBlockLocalCh(c.ch);
}

extern "C" VXQ_API int32_t ZkgUnblockLocalCh(int32_t pcm, int32_t ts) {
  Circuit c;
  if (!FindChannel(pcm, ts, c) || c.isup) return -1;
  return TupUnblockLocalCh(c.ch);
}

extern "C" VXQ_API int32_t ZkgBlockRemoteCh(int32_t pcm, int32_t ts) { return BlockRemote(pcm, ts, true); }
extern "C" VXQ_API int32_t ZkgUnblockRemoteCh(int32_t pcm, int32_t ts) { return BlockRemote(pcm, ts, false); }

extern "C" VXQ_API int32_t ZkgGetRemoteChBlockStatus(int32_t pcm, int32_t ts) {
  Circuit c;
  if (!FindChannel(pcm, ts, c)) return -1;
  if (c.isup) return IsupOpsEnabled() != 0 ? IsupGetRemoteChBlockStatus(c.ch) : -1;
  return TupOpsEnabled() != 0 ? TupGetRemoteChBlockStatus(c.ch) : -1;
}

extern "C" VXQ_API int32_t ZkgQueryLocalPCMBlockState(int32_t pcm, uint32_t* state) {
  if (!TupPcm(pcm) || state == nullptr) return -1;
  *state = TupQueryLocalPcmBlockState(uint32_t(pcm));
  return 0;
}

extern "C" VXQ_API int32_t ZkgBlockLocalPCM(int32_t pcm) {
  return TupPcm(pcm) ? Done(TupBlockLocalPcm(uint32_t(pcm))) : -1;
}

extern "C" VXQ_API int32_t ZkgUnblockLocalPCM(int32_t pcm) {
  return TupPcm(pcm) ? Done(TupUnblockLocalPcm(uint32_t(pcm))) : -1;
}

extern "C" VXQ_API int32_t ZkgBlockRemotePCM(int32_t pcm, uint32_t mode) { return BlockRemotePcm(pcm, mode, true); }
extern "C" VXQ_API int32_t ZkgUnblockRemotePCM(int32_t pcm, uint32_t mode) {
  return BlockRemotePcm(pcm, mode, false);
}

extern "C" VXQ_API int32_t ZkgGetRemotePCMBlockStatus(int32_t pcm, int32_t mode) {
  return TupPcm(pcm) ? TupGetRemotePcmBlockStatus(uint32_t(pcm), mode) : -1;
}

extern "C" VXQ_API int32_t ZkgSearchIdleCallOutCh(uint16_t mode, uint32_t value) {
  if (CheckApiOpen(false) == 0) return -1;
  int32_t found = -1;
  if (found < 0 && (mode & 0x80) != 0 && IsupOpsEnabled() != 0) found = PcmTs(true, IsupSearchIdleCallOutCh(1, value));
  if (found < 0 && (mode & 0x20) != 0 && IsupOpsEnabled() != 0) found = PcmTs(true, IsupSearchIdleCallOutCh(0, 0));
  if (found < 0 && (mode & 0x40) != 0 && TupOpsEnabled() != 0) found = PcmTs(false, TupSearchIdleCallOutCh(1, value));
  if (found < 0 && (mode & 0x04) != 0 && TupOpsEnabled() != 0) found = PcmTs(false, TupSearchIdleCallOutCh(0, 0));
  if (found < 0) {
    SetLastError(ERR_NO_IDLE_CH, "return=ERROR: Invalid Parameter %d, or can not find Idle Ch!", int(mode));
  }
  return found;
}

extern "C" VXQ_API int32_t TqmGetInboundLinkSet(int32_t ch, uint16_t* dpcIndex, char* opc, char* dpc) {
  ThreadApiLogBuffers();
  ApiCall call(ChLine(ch), "<API> TqmGetInboundLinkSet(%d, %08x, 0x%08lx, 0x%08lx): ", ch,
               unsigned(reinterpret_cast<uintptr_t>(dpcIndex)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(opc)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(dpc)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  const ChannelRecord* r = AppChannel(ch);
  uint32_t pcm = kMaxPcm;
  if (r->CircuitIndex < kNoCircuit && r->ChType == TUP_CH) {
    const TupCicRecord* c = TupCicAt(r->CircuitIndex);
    if (c != nullptr) pcm = c->Pcm;
  } else if (r->CircuitIndex < kNoCircuit && r->ChType == ISUP_CH) {
    const IsupCicRecord* c = IsupCicAt(r->CircuitIndex);
    if (c != nullptr) pcm = c->Pcm;
  }
  const uint32_t index = pcm < uint32_t(kMaxPcm) ? PcmLinkTable[pcm].DpcIndex : kMaxDpc;
  if (opc == nullptr || dpc == nullptr || dpcIndex == nullptr || index >= kMaxDpc) return call.ReturnError();
  *dpcIndex = uint16_t(index);
  PointCodeText(opc, DpcList[index].Opc);
  PointCodeText(dpc, DpcList[index].Dpc);
  call.Finish("return=OK");
  return 1;
}

extern "C" VXQ_API int32_t TqmGetPcm32LineState(int32_t ch) {
  ThreadApiLogBuffers();
  ApiCall call(ChLine(ch), "<API> TqmGetPcm32LineState(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  const int32_t state = AppChannel(ch)->Pcm32LineState;
  call.Finish("return=(%d)", state);
  return state;
}

extern "C" VXQ_API int32_t TqmGetTupParameter(int32_t ch, uint8_t msgType, uint8_t param, uint8_t* buffer,
                                              uint16_t size, uint16_t* length) {
  ThreadApiLogBuffers();
  ApiCall call(ChLine(ch), "<API> TqmGetTupParameter(): ");
  if (!call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != TUP_CH) return call.Fail(ERR_SIGNALLING, "Not Tup Channel\n");
  if (buffer == nullptr || length == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter : a pointer is NULL");
  // Every parameter read so far is two bytes: a smaller buffer would overflow.
  if (size < 2) return call.Fail(ERR_PARAM, "Invalid parameter : wBufferSize=%u", unsigned(size));
  uint32_t got = 0;
  if (TupGetParameter(r, msgType, param, buffer, size, &got) == -1) return call.ReturnError();
  *length = uint16_t(got);
  return call.Ok();
}
