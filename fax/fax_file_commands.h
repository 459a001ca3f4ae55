// The page-file commands: the numbered file operations the T.30 phases
// ask for, run at once on the board poll thread or left pending in
// FaxFileCommand for the fax file timer (500 ms), which runs them on its
// own thread while the protocol keeps serving the line.
#pragma once

#include <cstdint>

#include "platform/timer.h"

namespace vxq {

struct ChannelRecord;
struct FaxRecord;

// Receive commands 0..7 and send commands 0..10; unknown numbers do
// nothing and return 1.
int32_t FaxRecvFileCommand(ChannelRecord* ch, uint32_t command);
int32_t FaxSendFileCommand(ChannelRecord* ch, uint32_t command);
// The page just sent is to be sent again (RTN): the current file is put
// back where the next-page command finds that page once more, a raw
// file's position on the page's length word, a TIFF's link on the link
// that led to the page, and the page is no longer counted as read from
// the file. Run on the poll thread while no command is pending.
void RewindSendPage(FaxRecord& f);
// The timer's callback: runs every pending command and writes 11.
void FaxFileTimerProc(plat::TimerId id, uintptr_t user);

// Frees the memory a call holds (ECM store and buffers, page buffer,
// strip tables); files are the commands' to close.
void ReleaseFaxCallMemory(FaxRecord& f);

}  // namespace vxq
