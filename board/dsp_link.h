// The framed byte link to the IP board's DSP, through the hardware layer
// for an opened board or through the board's kernel device:
//   u16 0x00FF, u16 payload length (0..5120), payload, u32 0xEE000000
// (little-endian). Raw reads gather in one receive queue, from which whole
// frames are cut; bytes that start no valid frame are dropped one at a time.
#pragma once

#include <cstdint>

#include "frame/queues/ring_buffer.h"
#include "platform/board_device.h"

namespace vxq {

inline constexpr uint16_t kDspStartMark = 0x00FF;
inline constexpr uint32_t kDspEndMark = 0xEE000000u;
inline constexpr uint32_t kDspMaxPayload = 5120;
inline constexpr uint32_t kDspFrameOverhead = 8;
inline constexpr uint32_t kDspRecvQueueSize = 10256;
// The most asked of the link in one read.
inline constexpr uint32_t kDspMaxRead = kDspMaxPayload + kDspFrameOverhead;

#pragma pack(push, 1)
struct DspMsgFrameHead {
  uint16_t StartMark;
  uint16_t Length;
};
// The control payload.
struct DspControlMsg {
  uint32_t Type;
  uint32_t Value;
};
#pragma pack(pop)
static_assert(sizeof(DspMsgFrameHead) == 4);
static_assert(sizeof(DspControlMsg) == 8);

// Device I/O control codes of the board's kernel device.
inline constexpr uint32_t kDspIoReadBoardModel = 0xAFC821A3u;
inline constexpr uint32_t kDspIoInitProcessor = 0xAFC821D8u;
inline constexpr uint32_t kDspIoWrite = 0xAFC821DCu;
inline constexpr uint32_t kDspIoRead = 0xAFC821E0u;
inline constexpr uint32_t kDspIoUpdateMark = 0xAFC821E4u;

// When a procedure must have ended: its sends and waits give up then.
struct DspDeadline {
  uint32_t StartTick = 0;
  uint32_t LimitMs = 0;  // 0: no limit
};
bool DspDeadlinePassed(const DspDeadline* deadline);
uint32_t DspElapsedMs(const DspDeadline& deadline);

// Sleeps through the platform clock: while a fake clock runs, the sleep
// moves it instead, so the link's time limits pass in test time.
void DspSleep(uint32_t ms);

// The one receive queue; created and freed by the procedure that talks.
extern RingBuffer* DspRecvQueue;
bool CreateDspRecvQueue();
void FreeDspRecvQueue();

int32_t DspDeviceWrite(plat::DeviceHandle device, const void* data, uint32_t length);
int32_t DspDeviceRead(plat::DeviceHandle device, void* buffer, uint32_t size, uint32_t* count);

// One frame. The payload length, or -1 beyond 5120 bytes (nothing sent)
// or when the deadline passed while the link stayed busy.
int32_t SendMessageUp(uint32_t board, plat::DeviceHandle device, bool viaHw, const void* payload, uint32_t length,
                      const DspDeadline* deadline = nullptr);
// The payload length of the next frame, copied into buffer; 0 when no whole
// frame is there (without wait, or once the deadline passed); -1 when the
// frame is longer than bufferSize; -2 on a read error; -3 when the queue
// overflowed; -4 without a receive queue.
int32_t ReceiveMessage(uint32_t board, plat::DeviceHandle device, bool viaHw, void* buffer, uint32_t bufferSize,
                       bool wait, const DspDeadline* deadline = nullptr);

// A little-endian 32-bit word of a frame, as the link and its payloads carry it.
inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Sends the control payload {type, value}.
int32_t SendDspControl(uint32_t board, plat::DeviceHandle device, bool viaHw, uint32_t type, uint32_t value,
                       const DspDeadline* deadline);

}  // namespace vxq
