// The MSU and MTP exports: whole MSUs to and from MTP3 in the server, MSUs
// on one circuit, MSUs straight to a signalling link, and the MTP3 and MTP2
// states. What an application is handed is a copy in the calling thread's
// own buffer: the poll thread keeps writing the queues while it reads.
#include <atomic>
#include <cstring>

#include "frame/api/api_call.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/life/driver_start.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/format.h"
#include "ss7/client/ss7_client.h"
#include "ss7/client/ss7_handler.h"
#include "ss7/client/ss7_pc_convert.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_tables.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/ss7_api.h"

namespace vxq {

namespace {

constexpr uint16_t kMaxSentMsu = kMaxMsuLength;  // 273
constexpr uint16_t kMaxCircuitData = 264;
constexpr int32_t kUnlogged = -100;
constexpr uint8_t kTupSio = 0x84;  // national network, TUP: whatever the server announced
constexpr uint8_t kIsupServiceIndicator = 5;
constexpr size_t kLoggedBytes = 50;

// What the get exports last wrote to the API log.
std::atomic<int32_t> g_loggedGetMsu{kUnlogged};
std::atomic<int32_t> g_loggedGetMtp2Msu{kUnlogged};
std::atomic<int32_t> g_loggedMaxLink{kUnlogged};

// The copy an application reads: one per thread, any MSU fits.
thread_local uint8_t t_msuCopy[2 * (kMaxMsuLength + 1)];

unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// Destination of a 3-byte-label MSU: the first record with its DPC value,
// else DpcCount (which CheckDpcIndex refuses).
int32_t DpcIndexOf(const uint8_t* msu, uint16_t length) {
  const uint32_t count = LoadShared(DpcListCount);
  if (length < 4) return int32_t(count);
  const uint32_t value = msu[1] | (uint32_t(msu[2]) << 8) | (uint32_t(msu[3]) << 16);
  for (uint32_t i = 0; i < count && i < kMaxDpc; ++i) {
    if (DpcList[i].DpcValue == value) return int32_t(i);
  }
  return int32_t(count);
}

// The oldest item of a queue into the thread's copy; its length, 0 none.
int32_t TakeCopy(MsgFifo& fifo, uint8_t** out) {
  uint8_t type = 0;
  const uint16_t length = FifoPop(&fifo, &type, t_msuCopy, sizeof t_msuCopy);
  if (length > 0) *out = t_msuCopy;
  return length;
}

// "return=%d", written when the result changed or is a length; the bytes
// follow a length.
void LogTaken(ApiCall& call, std::atomic<int32_t>& logged, int32_t result, const uint8_t* msu) {
  if (!call.Logging() || (logged.exchange(result) == result && result <= 0)) return;
  if (result <= 0) {
    call.Finish("return=%d", result);
    return;
  }
  char text[sizeof ": data=" + 3 * kLoggedBytes + sizeof "......"];
  plat::CopyText(text, sizeof text, ": data=");
  const size_t shown = size_t(result) < kLoggedBytes ? size_t(result) : kLoggedBytes;
  for (size_t i = 0; i < shown; ++i) plat::AppendText(text, sizeof text, "%02x ", msu[i]);
  if (size_t(result) > kLoggedBytes) plat::AppendText(text, sizeof text, "......");
  call.Finish("return=%d%s", result, text);
}

bool LinkInRange(int32_t link) { return link >= 0 && uint32_t(link) < Ss7LinkCount; }

// The label of a circuit's destination into msu; false when the destination
// has no queue.
bool CircuitLabel(uint32_t pcm, uint8_t sio, uint8_t* msu, uint32_t* dpcIndex) {
  const uint32_t index = pcm < uint32_t(kMaxPcm) ? PcmLinkTable[pcm].DpcIndex : kMaxDpc;
  if (index >= kMaxDpc || DpcList[index].Q_C4TCreated == 0) {
    SetLastError(ERR_STATE, "Operation not open when C4T for DPC[%d] unallocated!", int(index));
    return false;
  }
  msu[0] = sio;
  std::memcpy(msu + 1, DpcList[index].Dpc, 3);
  std::memcpy(msu + 4, DpcList[index].Opc, 3);
  *dpcIndex = index;
  return true;
}

// 1 queued, 0 full, -1 refused (error set).
int32_t SendOnCircuit(const ChannelRecord* r, uint16_t length, const uint8_t* data) {
  // The server may rewrite the destinations meanwhile: read them under the lock too.
  plat::CriticalSectionGuard guard(Ss7Lock);
  uint8_t msu[kMaxMsuLength + 1];
  uint32_t index = 0;
  uint16_t head = 0;
  if (r->ChType == TUP_CH) {
    const TupCicRecord* c = TupCicAt(r->CircuitIndex);
    if (c == nullptr || !CircuitLabel(c->Pcm, kTupSio, msu, &index)) return -1;
    msu[7] = uint8_t(c->Cic);
    msu[8] = uint8_t(c->Cic >> 8);
    head = 9;
  } else {
    const IsupCicRecord* c = IsupCicAt(r->CircuitIndex);
    if (c == nullptr || !CircuitLabel(c->Pcm, uint8_t((Ss7NetworkIndicator << 4) | kIsupServiceIndicator), msu, &index)) return -1;
    msu[7] = uint8_t(c->Cic & 15);
    msu[8] = uint8_t(c->Cic);
    msu[9] = uint8_t(c->Cic >> 8);
    head = 10;
  }
  std::memcpy(msu + head, data, length);
  return int32_t(Ss7QueueMsu(uint16_t(length + head), msu, index));
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmSendSs7Msu(uint16_t wMsuLength, const uint8_t* msu) {
  if (wMsuLength > kMaxSentMsu) {
    SetLastError(ERR_PARAM, "Value of wMsuLength must less than or equal to 273");
    return -1;
  }
  ApiCall call(PlainLine(), "<API> TqmSendSs7Msu(%d, 0x%08lx): ", int(wMsuLength), Address(msu));
  if (!call.CheckOpen() || CheckSs7Open() == 0) return -1;
  if (msu == nullptr && wMsuLength > 0) return call.Fail(ERR_PARAM, "Invalid parameter : the MSU is NULL");
  uint8_t converted[kMaxMsuLength + 4];
  const uint8_t* out = msu;
  uint16_t length = wMsuLength;
  if (LoadShared(Ss7PcLength) == 14) {
    length = ConvertMsuPc14To24(msu, converted, wMsuLength);
    out = converted;
  }
  plat::CriticalSectionGuard guard(Ss7Lock);  // the destinations as the server last gave them
  const int32_t index = DpcIndexOf(out, length);
  if (CheckDpcIndex(index) == 0) return -1;
  const DpcRecord& d = DpcList[index];
  if (d.Q_C4TCreated == 0) return call.Fail(ERR_STATE, "Operation not open when C4T for DPC[%d] unallocated!", index);
  if (d.RouteAvailable == 0) {
    return call.Fail(ERR_STATE, "Operation not open when router to DPC[%d] unavailable!", index);
  }
  if (Ss7QueueMsu(length, out, uint32_t(index)) == 0) return call.Fail(ERR_STATE, "UP-MSU transmit buffer is full!");
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSendSs7MsuEx(int32_t ch, int32_t value, uint16_t wDataLength, const uint8_t* data) {
  ApiCall call(ChLine(ch), "<API> TqmSendSs7MsuEx(%d, %d, %d, 0x%08lx): ", ch, value, int(wDataLength),
               Address(data));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (wDataLength >= kMaxCircuitData + 1) {
    return call.Fail(ERR_PARAM, "Value of wMsuLength must less than or equal to 264");
  }
  if (data == nullptr && wDataLength > 0) return call.Fail(ERR_PARAM, "Invalid parameter : the data is NULL");
  const ChannelRecord* r = AppChannel(ch);
  if (r->CircuitIndex > 65534 || (r->ChType != TUP_CH && r->ChType != ISUP_CH)) return -1;
  const int32_t result = SendOnCircuit(r, wDataLength, data);
  if (result == -1) return call.ReturnError();
  call.Finish("return=OK");
  return result;
}

extern "C" VXQ_API int32_t TqmGetSs7Msu(uint8_t** msu) {
  ApiCall call(PlainLine(), "<API> TqmGetSs7Msu(0x%08lx): ", Address(msu));
  if (!call.CheckOpen() || CheckSs7Open() == 0) return -1;
  if (msu == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter : the MSU pointer is NULL");
  const int32_t length = TakeCopy(Q_C4R, msu);
  LogTaken(call, g_loggedGetMsu, length, t_msuCopy);
  return length;
}

extern "C" VXQ_API int32_t TqmGetMaxSs7link(void) {
  ApiCall call(PlainLine(), "<API> TqmGetMaxSs7link(): ");
  if (!call.CheckOpen()) return -1;
  const auto count = int32_t(Ss7LinkCount);
  if (call.Logging() && g_loggedMaxLink.exchange(count) != count) {
    call.Finish("return=%d", count);
  }
  return count;
}

extern "C" VXQ_API int32_t TqmGetSs7Mtp2Msu(int32_t ss7link, uint32_t value, uint8_t** msu) {
  ApiCall call(PlainLine(), "<API> TqmGetSs7Mtp2Msu(%d, 0x%08lx, 0x%08lx): ", ss7link, static_cast<unsigned long>(value),
               Address(msu));
  if (!call.CheckOpen() || CheckSs7Open() == 0) return -1;
  if (!LinkInRange(ss7link)) return call.Fail(ERR_PARAM, "Parameter ss7link=%d invaild\n!", ss7link);
  if (msu == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter : the MSU pointer is NULL");
  Ss7LinkRecord& l = Ss7LinkTable[ss7link];
  const int32_t length = l.Q_C2RCreated != 0 ? TakeCopy(l.Q_C2R, msu) : 0;
  LogTaken(call, g_loggedGetMtp2Msu, length, t_msuCopy);
  return length;
}

extern "C" VXQ_API int32_t TqmSendSs7Mtp2Msu(int32_t ss7link, uint16_t wMsuLength, const uint8_t* msu) {
  if (wMsuLength > kMaxSentMsu) {
    SetLastError(ERR_PARAM, "Value of wMsuLength must less than or equal to 273");
    return -1;
  }
  ApiCall call(PlainLine(), "<API> TqmSendSs7Mtp2Msu(%d, %u, 0x%08lx): ", ss7link, unsigned(wMsuLength),
               Address(msu));
  if (!call.CheckOpen() || CheckSs7Open() == 0) return -1;
  if (AppHandleMtp2Msu == 0) return call.Fail(ERR_STATE, "opreation not opened, ss7link = %d", ss7link);
  if (!LinkInRange(ss7link)) return call.Fail(ERR_PARAM, "Parameter ss7link=%d invaild\n!", ss7link);
  if (msu == nullptr && wMsuLength > 0) return call.Fail(ERR_PARAM, "Invalid parameter : the MSU is NULL");
  Ss7LinkRecord& l = Ss7LinkTable[ss7link];
  if (l.Q_C2TCreated == 0 || FIFOPush(&l.Q_C2T, 0, wMsuLength, msu) == 0) {
    return call.Fail(ERR_SIGNALLING, "Send Ss7Mtp2Msu error: FIFO full\n!");
  }
  return call.ReturnInt(0);
}

extern "C" VXQ_API int32_t TqmGetMtp3State(void) {
  ApiCall call(PlainLine(), "<API> TqmGetMtp3State( ): ");
  return call.ReturnInt(LoadShared(DpcList[0].RouteAvailable) != 0 ? 1 : 0);
}

extern "C" VXQ_API int32_t TqmGetMtp3StateEx(int32_t dpcIndex) {
  ApiCall call(PlainLine(), "<API> TqmGetMtp3StateEx(%d): ", dpcIndex);
  if (CheckSs7Open() == 0 || CheckDpcIndex(dpcIndex) == 0) return -1;
  DpcRecord& d = DpcList[dpcIndex];
  const uint32_t state = LoadShared(d.RouteAvailable) != 0 ? 1 : 0;
  StoreShared(d.LoggedMtp3State, state);
  return call.ReturnInt(int32_t(state));
}

extern "C" VXQ_API int32_t TqmGetMtp2Status(int32_t ss7link) {
  ApiCall call(PlainLine(), "<API> TqmGetMtp2Status(%d): ", ss7link);
  if (CheckSs7Open() == 0) return -1;
  const uint32_t count = LoadShared(Mtp2StatusCount);
  if (ss7link < 0 || uint32_t(ss7link) >= count) {
    return call.Fail(ERR_PARAM, "Invalid Parameter,Max Number of SS7_Link = %d!", int(count));
  }
  return call.ReturnInt(int32_t(LoadShared(Mtp2StatusTable[ss7link])));
}
