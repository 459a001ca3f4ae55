// The periodic send of the SS7 client: once per server on every pass of the
// board poll thread, the queues and rings move on to the boards and the
// server in a fixed order, within the transport module's window of the
// pass, the boards' credit and the per-pass limits; and the immediate sends
// of link synchronisation and link status.
#include <cstring>

#include "board/board_commands.h"
#include "frame/tables/shared_word.h"
#include "ss7/client/ss7_handler.h"

namespace vxq {

namespace {

constexpr uint32_t kLinkMsusPerCall = 8;
constexpr uint32_t kDpcMsusPerCall = 20;
constexpr uint16_t kMaxLinkRecordBody = 476;
constexpr uint16_t kFlowStopBelow = 1536;
constexpr uint16_t kFlowStartAbove = 2560;
constexpr uint8_t kCmdLinkMsu = 30, kCmdRcvAck = 32, kCmdChoAck = 33, kCmdStatusAck = 34;

// One send through the module that uses an item of the window: counted
// whatever the module said (always) or only when it took the message.
// True while items remain.
bool SendCounted(uint8_t s, uint16_t length, const uint8_t* msg, bool always) {
  const int32_t taken = Ss7SendNow(s, length, msg);
  uint16_t& items = Ss7FreeSendItems[s];
  if ((always || taken != 0) && items > 0) --items;
  return items > 0;
}

// The window for a send outside the pass: what the module can take now.
void RefreshWindow(uint8_t s) {
  int32_t free = 0;
  if (Ss7SendEnabled != 0 && Ss7Transport.TcpClientQueryFreeSendItem != nullptr) {
    free = Ss7Transport.TcpClientQueryFreeSendItem(s);
  }
  Ss7FreeSendItems[s] = uint16_t(free < 0 ? 0 : (free > 0xFFFF ? 0xFFFF : free));
}

uint8_t LinkSyncByte(const Ss7LinkRecord& l) { return uint8_t(GetPcmLinkStatus(l.PcmIndex) & 0xFF); }

// Tells the boards how many records were taken from each link's rings.
void AckLinks(uint8_t cmd, uint8_t Ss7LinkRecord::* counter) {
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    uint8_t& count = l.*counter;
    if (count == 0) continue;
    if (Ss7LinkBoardCmd(l.PcmIndex, cmd, 1, &count) != 0) count = 0;
  }
}

uint16_t StateWord(const uint8_t* status) { return uint16_t(status[12] | (status[13] << 8)); }

}  // namespace

int32_t Ss7SendNow(uint8_t server, uint16_t length, const uint8_t* msg) {
  if (Ss7Transport.TcpClientSendMsg == nullptr || server >= kSs7Servers) return 0;
  return Ss7Transport.TcpClientSendMsg(server, length, msg);
}

int32_t Ss7LinkBoardCmd(uint32_t pcm, uint8_t cmd, uint16_t length, const void* data) {
  const PcmLinkRecord* r = PcmAt(int32_t(pcm));
  if (r == nullptr || r->Board < 0 || r->BoardPcm < 0) return 0;
  return SendBoardCmd(uint32_t(r->Board), uint16_t(r->BoardPcm), cmd, data, length);
}

uint32_t Ss7PeriodicSend(uint8_t s) {
  const Ss7ServerRecord& r = Ss7Servers[s];
  if (r.State == S_DISCONNECTED) return 1;
  if (r.State == S_CONNECTED || r.InService == 0) {
    if (CheckTcpipSendbuf(s) != 0) PumpSysCmdQueue(s);
    return 1;
  }
  const bool links = Ss7LinkCount > 0;
  if (links) PumpLinkMsusToBoard();
  if (CheckTcpipSendbuf(s) == 0) return 0;
  if (links) CheckMtp3SendFlowControl(s);
  if (PumpSysCmdQueue(s) == 0) return 0;
  if (links && (PumpL2StatusToServer(s) == 0 || PumpLinkMsusToServer(s, 1) == 0 || PumpLinkMsusToServer(s, 0) == 0)) {
    return 0;
  }
  if (PumpDpcQueuesToServer(s) == 0) return 0;
  return links ? SendLinkSyncAll(s) : 1;
}

uint32_t CheckTcpipSendbuf(uint8_t s) {
  if (Ss7SendEnabled == 0) return 0;
  RefreshWindow(s);
  if (Ss7FreeSendItems[s] != 0) return 1;
  Ss7Trace(false, "<Ss7C@CheckTcpipSendbuf> WARNING:  TcpipSendBuffer to S@%hu is full", uint16_t(s));
  return 0;
}

uint32_t PumpSysCmdQueue(uint8_t s) {
  while (Ss7FreeSendItems[s] > 0) {
    uint8_t type = 0;
    uint8_t cmd[8];
    const uint16_t length = FifoPop(&Q_C4SysCmd[s], &type, cmd, sizeof cmd);
    if (length == 0) return 1;
    if (!SendCounted(s, length, cmd, true)) return 0;
  }
  return 0;
}

uint32_t PumpLinkMsusToBoard() {
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    if (l.Q_C2TCreated == 0) continue;
    while (l.BoardSendCredit > 0) {
      uint8_t data[2 + kMaxMsuLength + 1];
      uint8_t type = 0;
      const uint16_t length = FifoPop(&l.Q_C2T, &type, data + 2, sizeof data - 2);
      if (length == 0) break;
      data[0] = uint8_t(length);
      data[1] = uint8_t(length >> 8);
      // A refused MSU is lost; the link waits for the next pass.
      if (Ss7LinkBoardCmd(l.PcmIndex, kCmdLinkMsu, uint16_t(length + 2), data) == 0) break;
      --l.BoardSendCredit;
    }
  }
  return 1;
}

uint32_t CheckMtp3SendFlowControl(uint8_t s) {
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    if (l.LinkReady == 0 || l.Q_C2TCreated == 0) continue;
    const uint16_t free = FifoFreeDataBytes(&l.Q_C2T);
    if (Mtp3SendEnabled[n] != 0 && free < kFlowStopBelow) {
      Mtp3SendEnabled[n] = 0;
      Ss7SendCmd(s, SS7LNK_DisableMtp3SendL2Msu, l.PcmIndex, 0);
    } else if (Mtp3SendEnabled[n] == 0 && free > kFlowStartAbove) {
      Mtp3SendEnabled[n] = 1;
      Ss7SendCmd(s, SS7LNK_EnableMtp3SendL2Msu, l.PcmIndex, 0);
    }
  }
  return 1;
}

uint32_t PumpL2StatusToServer(uint8_t s) {
  const uint8_t o = s == kMasterServer ? kSlaveServer : kMasterServer;
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    if (l.LinkReady == 0 || l.pQ_L2Status == nullptr) continue;
    const uint8_t* record = RingBufGetRecord(l.pQ_L2Status);
    if (record == nullptr) continue;
    // Only 14-byte reports enter the ring (OnBoardSs7LinkMsg).
    std::memcpy(l.PendingL2Status.Record, record, sizeof l.PendingL2Status.Record);
    l.PendingL2Status.Valid = 1;
    const uint8_t* status = l.PendingL2Status.Record + kRecordHeadSize;
    uint8_t msg[2 + kL2StatusBytes] = {SS7LNK_L2StatusToL3, l.PcmIndex};
    std::memcpy(msg + 2, status, kL2StatusBytes);
    SendCounted(s, sizeof msg, msg, false);
    if (l.StopPending != 0 && StateWord(l.LastL2Status) == 1 && StateWord(status) == 0) {
      l.StopPending = 0;
      l.LinkReady = 0;
    }
    std::memcpy(l.LastL2Status, status, kL2StatusBytes);
    ++l.StatusAckCount;
    if (Ss7TwoServers != 0 && Ss7Servers[o].State == S_ACTIVE && Ss7SendNow(o, sizeof msg, msg) != 0 &&
        Ss7FreeSendItems[o] > 0) {
      --Ss7FreeSendItems[o];
    }
    if (Ss7FreeSendItems[s] == 0) return 0;
  }
  AckLinks(kCmdStatusAck, &Ss7LinkRecord::StatusAckCount);
  return 1;
}

uint32_t PumpLinkMsusToServer(uint8_t s, uint32_t kind) {
  const uint8_t code = kind == 1 ? SS7LNK_L2ToL3ChoMSU : SS7LNK_L2ToL3RcvMSU;
  uint32_t sent[kMaxSs7Links] = {};
  bool exhausted = false;
  for (bool any = true; any && !exhausted;) {
    any = false;
    for (uint32_t n = 0; n < Ss7LinkCount && !exhausted; ++n) {
      Ss7LinkRecord& l = Ss7LinkTable[n];
      RingBuffer* ring = kind == 1 ? l.Q_L2Cho : l.Q_L2R;
      if (l.L2SendEnabled == 0 || l.LinkReady == 0 || ring == nullptr || sent[n] >= kLinkMsusPerCall) continue;
      const uint8_t* record = RingBufGetRecord(ring);
      if (record == nullptr) continue;
      uint16_t body = RingBufRecordBodyLength(record);
      if (body > kMaxLinkRecordBody) body = kMaxLinkRecordBody;
      uint8_t msg[2 + kMaxLinkRecordBody] = {code, l.PcmIndex};
      std::memcpy(msg + 2, record + kRecordHeadSize, body);
      ++sent[n];
      any = true;
      ++(kind == 1 ? l.ChoAckCount : l.RcvAckCount);
      exhausted = !SendCounted(s, uint16_t(body + 2), msg, true);
    }
  }
  // The boards learn what was taken even when the window ended the turns.
  AckLinks(kCmdRcvAck, &Ss7LinkRecord::RcvAckCount);
  AckLinks(kCmdChoAck, &Ss7LinkRecord::ChoAckCount);
  return exhausted ? 0 : 1;
}

uint32_t PumpDpcQueuesToServer(uint8_t s) {
  uint32_t total = 0;
  for (bool any = true; any;) {
    any = false;
    for (uint32_t i = 0; i < DpcListCount; ++i) {
      DpcRecord& d = DpcList[i];
      if (d.L4SendEnabled == 0 || d.Q_C4TCreated == 0) continue;
      uint8_t msg[4 + kMaxMsuLength + 1 + 8];
      uint8_t type = 0;
      const uint16_t length = FifoPop(&d.Q_C4T, &type, msg + 4, sizeof msg - 4);
      if (length == 0) continue;
      msg[0] = CLIENT_MsuFromL4ToL3;
      msg[1] = uint8_t(i);
      msg[2] = uint8_t(length);
      msg[3] = uint8_t(length >> 8);
      any = true;
      if (!SendCounted(s, uint16_t(length + 4), msg, true)) return 0;
      if (++total >= kDpcMsusPerCall) return 1;
    }
  }
  return 1;
}

uint32_t SendLinkSyncAll(uint8_t s) {
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    const Ss7LinkRecord& l = Ss7LinkTable[n];
    if (l.LinkReady == 0) continue;
    const uint8_t msg[3] = {SS7LNK_Ss7LinkSync, l.PcmIndex, LinkSyncByte(l)};
    if (!SendCounted(s, sizeof msg, msg, false)) return 0;
  }
  return 1;
}

uint32_t SendLinkSync(uint8_t s, uint32_t link) {
  RefreshWindow(s);
  if (link >= Ss7LinkCount || Ss7FreeSendItems[s] == 0) return Ss7FreeSendItems[s] > 0 ? 1 : 0;
  const Ss7LinkRecord& l = Ss7LinkTable[link];
  if (l.LinkReady == 0) return 1;
  const uint8_t msg[3] = {SS7LNK_Ss7LinkSync, l.PcmIndex, LinkSyncByte(l)};
  return SendCounted(s, sizeof msg, msg, false) ? 1 : 0;
}

uint32_t ResendL2Status(uint8_t s) {
  RefreshWindow(s);
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    const Ss7LinkRecord& l = Ss7LinkTable[n];
    if (l.LinkReady == 0) continue;
    if (Ss7FreeSendItems[s] == 0) return 0;
    uint8_t msg[2 + kL2StatusBytes] = {SS7LNK_L2StatusToL3, l.PcmIndex};
    std::memcpy(msg + 2, l.LastL2Status, kL2StatusBytes);
    if (!SendCounted(s, sizeof msg, msg, false)) return 0;
  }
  return Ss7FreeSendItems[s] > 0 ? 1 : 0;
}

}  // namespace vxq
