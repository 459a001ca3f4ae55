// Streams of SS7 server messages and handler events into Ss7EvtHandler,
// over a client built as the start builds it: two servers, three PCMs with
// signalling links (no board), a TUP PCM and an SS1 PCM, every user part
// handled in the library with copies to the application. The transport is
// a stand-in that takes what the window allows. Each message is allocated
// with exactly its bytes, so a read past them is an overrun that
// AddressSanitizer reports; the tables must stay within their bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "fuzz/fuzz_check.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_handler.h"

namespace {

int32_t g_window = 0;

void Discard(const char*, void*) {}

int32_t FakeSend(uint16_t server, uint16_t length, const uint8_t* msg) {
  FUZZ_CHECK(server < vxq::kSs7Servers && length >= 1 && msg != nullptr);
  FUZZ_CHECK(length <= 4 + vxq::kMaxMsuLength + 1 || msg[0] == vxq::SS7LNK_L2ToL3RcvMSU ||
             msg[0] == vxq::SS7LNK_L2ToL3ChoMSU);
  return g_window > 0 ? 1 : 0;
}
int32_t FakeQuery(uint16_t) { return g_window; }
void FakeTimer() {}

void Drain(vxq::MsgFifo& q) {
  uint8_t type = 0;
  uint8_t buf[512];
  while (q.Block != nullptr && vxq::FifoPop(&q, &type, buf, sizeof buf) != 0) {
  }
}

// The state a connected client starts each run from.
void ResetRun() {
  using namespace vxq;
  FreeQ_C4T();
  DpcListCount = 0;
  Mtp2StatusCount = 0;
  Ss7SendEnabled = 1;
  Ss7SwitchOwner = -1;
  Ss7PcLength = 24;
  Ss7NetworkIndicator = 8;
  for (uint8_t s = 0; s < kSs7Servers; ++s) {
    Ss7Servers[s].State = S_ACTIVE;
    Ss7Servers[s].InService = s == 0 ? 1 : 0;
    Drain(Q_C4SysCmd[s]);
  }
  Drain(Q_C4R);
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    l.LinkReady = l.L2SendEnabled = 1;
    l.StopPending = 0;
    l.BoardSendCredit = kInitialBoardCredit;
    Drain(l.Q_C2T);
    Drain(l.Q_C2R);
    RingBufReset(l.pQ_L2Status);
    RingBufReset(l.Q_L2R);
    RingBufReset(l.Q_L2Cho);
  }
  for (uint32_t p = 0; p < 5; ++p) {
    PcmLinkTable[p].CicPcm = 0xFFFF;
    PcmLinkTable[p].DpcIndex = 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace vxq;
  plat::SetDebugSink(Discard, nullptr);
  TotalPcm = 5;
  for (int32_t p = 0; p < TotalPcm; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    r.Board = -1;
    r.BoardPcm = 0;
    r.InUse = 1;
    r.PcmSignalingMode = p < 4 ? PCM_SS7 : PCM_SS1;
    r.Ts16UseMode = p == 3 ? 1 : 0;
    r.Ss7UserPart = p == 1 ? 1 : 0;
    r.CicOffset = uint16_t(p * 7);
  }
  Ss7TwoServers = 1;
  AutoHandleTup = AutoHandleIsup = AutoHandleSccp = GetMsuOnAutoHandle = 1;
  Ss7HelloPauseMs = 0;
  FUZZ_CHECK(Ss7BuildClient(std::span<PcmLinkRecord>(PcmLinkTable, 5)) == 1);
  FUZZ_CHECK(Ss7LinkCount == 3);
  Ss7Transport.TcpClientSendMsg = FakeSend;
  Ss7Transport.TcpClientQueryFreeSendItem = FakeQuery;
  Ss7Transport.TcpClientOnTimer8ms = FakeTimer;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxq;
  ResetRun();
  FuzzedDataProvider in(data, size);
  g_window = in.ConsumeIntegralInRange<int32_t>(0, 40);
  while (in.remaining_bytes() > 0) {
    const uint8_t server = in.ConsumeIntegralInRange<uint8_t>(0, 2);
    const uint8_t kind = in.ConsumeIntegralInRange<uint8_t>(0, 9);
    if (kind < 6) {
      // A server message of exactly its length.
      const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 400));
      if (bytes.empty()) break;
      std::vector<uint8_t> msg(bytes);
      Ss7EvtHandler(SS7_EV_MESSAGE, server, 0, msg.data(), int32_t(msg.size()));
    } else {
      static constexpr uint16_t kEvents[] = {SS7_EV_CONNECTED, SS7_EV_LOST, SS7_EV_TIMER, E_APP_CloseClient,
                                             E_APP_StopBoard, E_APP_StartBoard, SS7_EV_LINK_SYNC, 99};
      const uint16_t event = kEvents[in.ConsumeIntegralInRange<size_t>(0, 7)];
      Ss7EvtHandler(event, server, 0, nullptr, in.ConsumeIntegralInRange<int32_t>(-2, 8));
    }
    FUZZ_CHECK(DpcListCount <= kMaxDpc);
    FUZZ_CHECK(Mtp2StatusCount <= kMaxSs7Links);
    FUZZ_CHECK(Ss7PcLength == 14 || Ss7PcLength == 24);
    for (const Ss7ServerRecord& r : Ss7Servers) FUZZ_CHECK(r.State <= S_ACTIVE);
    for (uint32_t i = 0; i < DpcListCount; ++i) FUZZ_CHECK(DpcList[i].Q_C4TCreated == 1);
  }
  return 0;
}
