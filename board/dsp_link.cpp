#include "board/dsp_link.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "board/hw_wrappers.h"
#include "platform/clock.h"

namespace vxq {

RingBuffer* DspRecvQueue = nullptr;

namespace {

constexpr uint32_t kDeviceRetryMs = 20;
constexpr uint32_t kReadWaitMs = 20;

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One write, repeated while the link is busy.
bool WriteAll(uint32_t board, plat::DeviceHandle device, bool viaHw, const uint8_t* data, uint32_t length,
              const DspDeadline* deadline) {
  for (;;) {
    if (viaHw) {
      if (HwZknMsgTx(board, data, length) >= 0) return true;
      if (DspDeadlinePassed(deadline)) return false;
      // Through the hardware layer the write is tried again at once; a
      // yield lets the board's side move meanwhile.
      std::this_thread::yield();
      if (plat::IsFakeClockInstalled()) DspSleep(1);
    } else {
      if (DspDeviceWrite(device, data, length) == 0) return true;
      if (DspDeadlinePassed(deadline)) return false;
      DspSleep(kDeviceRetryMs);
    }
  }
}

void DropOneByte() {
  uint8_t byte;
  RingBufGet(DspRecvQueue, &byte, 1);
}

// Reads what the link has into the queue: 1 read something, 0 nothing,
// else the ReceiveMessage result.
int32_t ReadMore(uint32_t board, plat::DeviceHandle device, bool viaHw, bool wait, const DspDeadline* deadline) {
  static uint8_t chunk[kDspMaxRead];  // only the holder of the link uses it
  for (;;) {
    uint32_t ask = RingBufFreeBytes(DspRecvQueue);
    if (ask > kDspMaxRead) ask = kDspMaxRead;
    uint32_t count = 0;
    const int32_t rc = viaHw ? HwZknMsgRx(board, chunk, ask, &count) : DspDeviceRead(device, chunk, ask, &count);
    if (rc < 0) {
      std::printf("Get dsp packet data in ReceiveMessage!\n");
      return -2;
    }
    if (count > ask) count = ask;  // never trust a count beyond what was asked
    if (count == 0) {
      if (!wait || DspDeadlinePassed(deadline)) return 0;
      DspSleep(kReadWaitMs);
      continue;
    }
    if (RingBufPut(DspRecvQueue, count, chunk) == 0) {
      std::printf("Cann't put data in recvQueue, empty queue!result(%d)\n", 0);
      RingBufReset(DspRecvQueue);
      return -3;
    }
    return 1;
  }
}

}  // namespace

bool DspDeadlinePassed(const DspDeadline* deadline) {
  return deadline != nullptr && deadline->LimitMs != 0 && DspElapsedMs(*deadline) > deadline->LimitMs;
}

uint32_t DspElapsedMs(const DspDeadline& deadline) { return plat::GetTickCount() - deadline.StartTick; }

void DspSleep(uint32_t ms) {
  if (plat::IsFakeClockInstalled()) {
    plat::AdvanceFakeClock(ms);
    std::this_thread::yield();
  } else {
    plat::SleepMs(ms);
  }
}

bool CreateDspRecvQueue() {
  if (DspRecvQueue != nullptr)
    RingBufReset(DspRecvQueue);
  else
    DspRecvQueue = RingBufCreate("DspRecvQueue", kDspRecvQueueSize, nullptr, 0);
  return DspRecvQueue != nullptr;
}

void FreeDspRecvQueue() { DspRecvQueue = RingBufFree(DspRecvQueue); }

int32_t DspDeviceWrite(plat::DeviceHandle device, const void* data, uint32_t length) {
  uint32_t returned = 0;
  return plat::BoardDeviceIoControl(device, kDspIoWrite, data, length, nullptr, 0, &returned) ? 0 : -1;
}

int32_t DspDeviceRead(plat::DeviceHandle device, void* buffer, uint32_t size, uint32_t* count) {
  uint32_t returned = 0;
  const bool ok = plat::BoardDeviceIoControl(device, kDspIoRead, nullptr, 0, buffer, size, &returned);
  if (count != nullptr) *count = ok ? returned : 0;
  return ok ? 0 : -1;
}

int32_t SendMessageUp(uint32_t board, plat::DeviceHandle device, bool viaHw, const void* payload, uint32_t length,
                      const DspDeadline* deadline) {
  if (length > kDspMaxPayload) {
    std::printf("msgSize is too bigger in SendMessageUp!\n");
    return -1;
  }
  uint8_t head[4];
  PutLe16(head, kDspStartMark);
  PutLe16(head + 2, uint16_t(length));
  uint8_t end[4];
  PutLe32(end, kDspEndMark);
  if (!WriteAll(board, device, viaHw, head, 4, deadline)) return -1;
  if (length > 0 && !WriteAll(board, device, viaHw, static_cast<const uint8_t*>(payload), length, deadline)) return -1;
  if (!WriteAll(board, device, viaHw, end, 4, deadline)) return -1;
  return int32_t(length);
}

int32_t SendDspControl(uint32_t board, plat::DeviceHandle device, bool viaHw, uint32_t type, uint32_t value,
                       const DspDeadline* deadline) {
  uint8_t msg[8];
  PutLe32(msg, type);
  PutLe32(msg + 4, value);
  return SendMessageUp(board, device, viaHw, msg, sizeof msg, deadline);
}

int32_t ReceiveMessage(uint32_t board, plat::DeviceHandle device, bool viaHw, void* buffer, uint32_t bufferSize,
                       bool wait, const DspDeadline* deadline) {
  if (DspRecvQueue == nullptr) return -4;
  for (;;) {
    uint32_t queued = RingBufUsedBytes(DspRecvQueue);
    if (queued <= 4) {
      const int32_t rc = ReadMore(board, device, viaHw, wait, deadline);
      if (rc <= 0) return rc;
      continue;
    }
    uint8_t head[4];
    RingBufPeek(DspRecvQueue, head, 4);
    const uint32_t length = Le16(head + 2);
    // A length beyond any frame is no head either: waiting for its bytes
    // would only fill the queue and lose the frames behind it.
    if (Le16(head) != kDspStartMark || length > kDspMaxPayload) {
      std::printf("Vaild message head failed in recvQueue\n");
      DropOneByte();
      continue;
    }
    if (length > bufferSize) {
      std::printf("msgSize is bigger than bufferSize in ReceiveMessage!msgSize(0x%x), bufferSize(0x%x)\n", length,
                  bufferSize);
      DropOneByte();
      return -1;
    }
    while (queued < kDspFrameOverhead + length) {
      const int32_t rc = ReadMore(board, device, viaHw, wait, deadline);
      if (rc <= 0) return rc;
      queued = RingBufUsedBytes(DspRecvQueue);
    }
    uint8_t end[4];
    RingBufPeekAt(DspRecvQueue, end, 4, 4 + length);
    if (Le32(end) != kDspEndMark) {
      DropOneByte();
      std::printf("Get message end failed in recvQueue, empty queue!\n");
      continue;
    }
    RingBufGet(DspRecvQueue, head, 4);
    if (length > 0) RingBufGet(DspRecvQueue, buffer, length);
    RingBufGet(DspRecvQueue, end, 4);
    return int32_t(length);
  }
}

}  // namespace vxq
