// The library's side of board hot-plug messaging: the named objects shared
// with the monitor, the pipe thread that takes the monitor's messages, and
// the announcements of the library's boards.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "board/scm_pipe.h"
#include "frame/tables/board_table.h"

namespace vxq {

inline constexpr char kScmLoadSemName[] = "SEM__J8__Load";
inline constexpr char kScmToServerSemName[] = "SEM_SCM_TO_SERVER";
inline constexpr char kScmToClientSemName[] = "SEM_SCM_TO_CLIENT";
inline constexpr char kScmClientClosedEventName[] = "E_SCM_CLIENT_CLOSED";
inline constexpr char kScmClientRunningEventName[] = "E_SCMCLIENT_RUNNING";
// How long the pipe thread waits at most before it looks at its flag.
inline constexpr uint32_t kScmServerWaitMs = 5000;
inline constexpr uint32_t kScmClientClosedWaitMs = 500;

// The objects are the library's and the monitor's, which runs as the same
// user: nobody else may open them. A monitor under another account is let in
// through one group, named (or numbered) by VXQ_HOTPLUG_GROUP: the objects
// are then 0660 and belong to that group.
mode_t HotPlugObjectAccess();
// Gives an object the library created to the configured group (nothing
// without one). path is the object's file under /dev/shm.
void ShareWithHotPlugGroup(const char* path);

// The handler the pipe thread calls for commands 0 and 1.
using ScmHandler = void (*)(uint32_t command, uint32_t board, uint32_t modelClass, uint32_t serialNo);
void SetScmHandler(ScmHandler handler);
void OnScmMessage(uint32_t command, uint32_t board, uint32_t modelClass, uint32_t serialNo);
void SendBoardListToMonitor();
// Command 2, 3 or 4 about the board to the monitor (board -1: all fields 0).
void SendBoardToMonitor(uint8_t command, int32_t board);
// Releases "SEM_SCM_TO_CLIENT" after a message to the monitor.
void ReleaseToClient();

// The serial number the monitor (or the registry) gave each board.
extern std::atomic<uint32_t> BoardSerialNo[kMaxBoards];
extern std::atomic<bool> ScmServerRunning;
// Queues found corrupt so far (each is reset and logged once).
extern std::atomic<uint32_t> ScmCorruptQueues;

// 1 for the board types whose boards are listed to the monitor.
uint32_t IsHotPlugBoardType(uint32_t board);

// 1 when the hot-plug server runs (or is not needed), 0 with the last error.
uint32_t InitSCMServer();
void CloseSCMServer();

}  // namespace vxq
