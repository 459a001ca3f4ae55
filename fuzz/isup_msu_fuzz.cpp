// IsupOnMsu and the ISUP decoders on any bytes: a first byte picks the PCM
// (a boardless one whose timeslots all carry circuits, one that carries
// none, or one without ISUP), the rest is the MSU exactly as long as given.
// Whatever comes, nothing is read past the MSU, the decoded numbers stay
// within their fields and the user-to-user queue within its limit.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_tables.h"

namespace {

void Discard(const char*, void*) {}

constexpr uint32_t kPcms = 3;

void Drain(vxq::MsgFifo& f) {
  uint8_t type = 0, buf[512];
  while (vxq::FifoPop(&f, &type, buf, sizeof buf) != 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace vxq;
  plat::SetDebugSink(Discard, nullptr);
  TotalPcm = kPcms;
  for (uint32_t p = 0; p < kPcms; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    r.Board = -1;
    r.InUse = 1;
    r.PcmSignalingMode = PCM_SS7;
    r.Ss7SignalingTs = 16;
    r.Ss7UserPart = p < 2 ? 1 : 0;
    r.Ss7CircuitMap = p == 0 ? 0xFFFEFFFFu : 0;
    r.CicPcm = 0;
    r.DpcIndex = 0;
  }
  for (int code = 0; code < 10; ++code) IsupConfig.AddressSignal[code] = uint8_t('0' + code);
  IsupConfig.AddressSignal[11] = '*';
  IsupConfig.AddressSignal[15] = kStCode;
  IsupConfig.SaveRGNTo1stPhoNumStr = 1;
  FUZZ_CHECK(BuildIsupPcmList() == 1 && BuildIsupCicList() == 1 && IsupUsrQueueCreate() == 1);
  FUZZ_CHECK(IsupCicCount() == 62);
  DpcListCount = 1;
  FUZZ_CHECK(FifoCreate(&DpcList[0].Q_C4T, 2000, 40960, 478, "fuzz.Q_C4T") != 0);
  DpcList[0].Q_C4TCreated = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxq;
  if (size < 1 || size > 1 + kIsupMaxMsu) return 0;
  const uint32_t pcm = data[0] % kPcms;
  // The MSU on the heap, exactly its size: a read past it is found.
  std::vector<uint8_t> msu(data + 1, data + size);
  const auto length = uint16_t(msu.size());
  IsupOnMsu(length, msu.data(), pcm);
  IsupCicRecord* c = IsupCicAt(5);
  IsupDecodeIam(c, msu.data(), length);
  IsupDecodeSam(c, msu.data(), length);
  IsupDecodeInf(c, msu.data(), length);
  FUZZ_CHECK(c->CallData.RxPhoNumLen >= 0 && c->CallData.RxPhoNumLen <= 50);
  FUZZ_CHECK(c->CallData.FirstPhoNumLen <= 50 && c->CallData.CallerIdLen <= 254);
  FUZZ_CHECK(IsupGetRelCause(msu.data(), length) <= 127);
  IsupGetInrIndicators(msu.data(), length);
  if (IsupCheckMsu(msu.data(), length) != 0 && length > 10 && msu[10] == ISUP_CQM) {
    SendCqr(0, msu.data(), length);
  }
  FUZZ_CHECK(IsupUsrWaiting() <= kIsupUsrQueueLimit + 1);
  // Each run starts from the state start-up leaves.
  IsupUsrRecord r;
  while (IsupPeekUsr(&r, true) != 0) {
  }
  c->CallData = CallDataBlock{};
  Drain(DpcList[0].Q_C4T);
  return 0;
}
