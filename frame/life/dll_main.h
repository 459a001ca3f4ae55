// The library's load and unload: what a process attach and detach do.
#pragma once

namespace vxq {

// Run by the library constructor and destructor; callable again by tests.
// Attach creates the per-thread slot and the loading thread's buffers.
void LibraryAttach();
// Detach runs OnProcessDetach, then frees the unloading thread's buffers and
// releases the slot.
void LibraryDetach();

// The driver's part of the unload: closes a driver still started.
void OnProcessDetach();

}  // namespace vxq
