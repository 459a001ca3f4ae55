// One TUP MSU, as the SS7 client hands it over, into TupDispatch and into
// the readers of the circuit machine (IAM/IAI, SAM, SAO, GSM), over TUP's
// tables built as the start builds them: PCM 0 TUP with its signalling
// link on timeslot 16 and bound by the server, PCM 1 TUP unbound, PCM 2
// ISUP, with number rules. Each MSU is allocated with exactly its bytes, so
// a read past them is an overrun that AddressSanitizer reports; the number
// fields must stay within their widths.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "e1/pcm/pcm_link_table.h"
#include "frame/queues/msg_fifo.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folders.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_dispatch.h"
#include "ss7/tup/tup_tables.h"

namespace {

void Discard(const char*, void*) {}

void Drain() {
  uint8_t type = 0;
  uint8_t buf[512];
  while (uint16_t n = vxq::FifoPop(&vxq::DpcList[0].Q_C4T, &type, buf, sizeof buf)) FUZZ_CHECK(n >= 10 && n <= 274);
}

void CheckCircuit(const vxq::TupCicRecord& c) {
  const vxq::CallDataBlock& d = c.CallData;
  FUZZ_CHECK(d.RxPhoNumLen >= 0 && d.RxPhoNumLen <= int32_t(vxq::kTupRxNumberMax));
  FUZZ_CHECK(d.FirstPhoNumLen <= vxq::kTupRxNumberMax);
  FUZZ_CHECK(d.CallerIdLen <= vxq::kTupCallerIdTextMax);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace vxq;
  plat::SetDebugSink(Discard, nullptr);
  TotalPcm = 3;
  for (int32_t p = 0; p < TotalPcm; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    r.Board = -1;
    for (int32_t& ch : r.TsToBoardCh) ch = -1;
    r.InUse = 1;
    r.PcmSignalingMode = PCM_SS7;
    r.Ss7SignalingTs = 16;
    r.Ts16UseMode = p == 0 ? 0 : 1;
    r.Ss7UserPart = p == 2 ? 1 : 0;
    r.Ss7CircuitMap = 0xFFFEFFFEu;
    r.CicPcm = p == 0 ? 9 : 0xFFFF;
  }
  DpcRecord& d = DpcList[0];
  d.DpcValue = 200;
  d.OpcValue = 100;
  FUZZ_CHECK(FifoCreate(&d.Q_C4T, 2000, 40960, 274, "DpcList[0].Q_C4T") == 1);
  d.Q_C4TCreated = 1;
  DpcListCount = 1;
  const std::string path = fuzzdir::MakeWorkFolder("vxq-tup-fuzz.") + "/ZkConfig.ini";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  const char ini[] = "[TUP]\nMaxPhoNumRule=3\nRule[0]=\"0755\",8,1,0,1\nRule[1]=\"1\",11,0\nRule[2]=\"0\",4,0,1\n";
  FUZZ_CHECK(write(fd, ini, sizeof ini - 1) == ssize_t(sizeof ini - 1));
  close(fd);
  AutoHandleTup = 1;
  FUZZ_CHECK(TupStart(path.c_str(), 8) == 1);
  unlink(path.c_str());
  FUZZ_CHECK(TupCicCount() == 60);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxq;
  if (size > kTupMsuMax) size = kTupMsuMax;
  std::unique_ptr<uint8_t[]> msu(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(msu.get(), data, size);
  const auto length = uint16_t(size);
  TupDispatch(length, msu.get(), 0);
  Drain();
  if (length < 10) return 0;
  // The machine reads a message TupDispatch let through; read it whatever its heading.
  TupCicRecord& c = CIC_INFO[msu[8] % TupCicCount()];
  const bool wellFormed = TupMsuWellFormed(msu.get(), length);
  const uint32_t iam = TupOnRcvIam(&c, msu.get(), length);
  if (msu[9] == TUP_IAM || msu[9] == TUP_IAI) FUZZ_CHECK((iam == 1) == wellFormed);
  c.Call.ExpectedLength = msu[0] % 20;
  TupOnRcvSam(&c, msu.get(), length);
  TupOnRcvSao(&c, msu.get(), length);
  TupOnRcvGsm(&c, msu.get(), length);
  CheckCircuit(c);
  for (uint32_t ts = 0; ts < 40; ++ts) TupRangeStatusBit(msu.get(), length, ts);
  const TupPcmRecord* pcm = TupPcmOf(0);
  SendTupGra(pcm, msu.get(), length);
  SendTupGroupAck(TUP_MBA, pcm, msu.get(), length);
  Drain();
  return 0;
}
