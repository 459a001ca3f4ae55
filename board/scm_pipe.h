// The message pipe shared with the board hot-plug monitor: 2208 bytes of
// named shared memory holding two queues of 9-byte messages, one towards
// the library (written by the monitor) and one towards the monitor.
//
// Each side moves only its own index (the writer "write", the reader
// "read"); whatever the other process left there is checked before use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxq {

inline constexpr uint32_t kScmQueueSlots = 100;
inline constexpr uint32_t kScmMessageSize = 9;

enum ScmCommand : uint8_t {
  SCM_BOARD_PRESENT = 0,   // to the library: plugged in
  SCM_BOARD_REMOVED = 1,   // to the library
  SCM_BOARD_ANNOUNCE = 2,  // to the monitor: in service (or listed)
  SCM_BOARD_STOPPED = 3,   // to the monitor
  SCM_LIBRARY_CLOSING = 4,
  SCM_LIST_BOARDS = 5,  // to the library: announce every board
};
const char* ScmCommandName(uint32_t command);

#pragma pack(push, 1)
struct ScmMessage {
  uint8_t Command;
  uint8_t Board;
  uint8_t ModelClass;
  uint32_t SerialNo;
  uint8_t BusNumber;
  uint8_t DeviceNumber;
};
struct ScmQueue {
  uint16_t ReadIndex;
  uint16_t WriteIndex;
  uint16_t Length[kScmQueueSlots];
  uint8_t Slot[kScmQueueSlots][kScmMessageSize];
};
struct ScmPipe {
  ScmQueue ToLibrary;
  ScmQueue ToMonitor;
};
#pragma pack(pop)
static_assert(sizeof(ScmMessage) == 9);
static_assert(offsetof(ScmMessage, SerialNo) == 3);
static_assert(offsetof(ScmMessage, DeviceNumber) == 8);
static_assert(sizeof(ScmQueue) == 1104);
static_assert(offsetof(ScmQueue, Length) == 4);
static_assert(offsetof(ScmQueue, Slot) == 204);
static_assert(sizeof(ScmPipe) == 2208);
static_assert(offsetof(ScmPipe, ToMonitor) == 1104);

inline constexpr char kScmPipeGlobalName[] = "Global\\MMF_SCM_PIPE";
inline constexpr char kScmPipeName[] = "MMF_SCM_PIPE";

void ResetScmQueue(ScmQueue* q);
// Stores one message: false when the queue holds 99 already or its write
// index is not valid.
bool ScmQueuePut(ScmQueue* q, const void* message, uint32_t length);
// Takes the next message (copied out, short ones zero-filled): 1 taken,
// 0 empty, -1 the queue was corrupt (an index or length out of range) and
// has been reset.
int32_t ScmQueueTake(ScmQueue* q, ScmMessage* out);

// The library's view of the pipe.
extern ScmPipe* ScmPipeView;
uint32_t OpenScmPipe();
void CloseScmPipe();
// To the monitor's queue, releasing "SEM_SCM_TO_CLIENT"; 0 when it is full.
uint32_t ScmPipeSend(uint32_t length, const void* message);

}  // namespace vxq
