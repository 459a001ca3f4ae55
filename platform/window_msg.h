// Window messages: PostMessageA puts a message on an in-process queue kept
// for the window handle, where the application (or a test) reads it with
// the calls below. A handle is an opaque pointer-sized value that the
// application chose; its queue appears with the first message posted to it.
// Every call may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using WindowHandle = void*;

struct WindowMessage {
  WindowHandle window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

// A window nobody reads stops taking messages at this many; as on Windows,
// the post then fails and the message is lost.
constexpr size_t kMaxQueuedWindowMessages = 10000;

// Appends the message to the window's queue. False for a null handle or a
// full queue.
bool PostMessageA(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Takes the oldest message of the window into *out: at once (false when
// there is none), or waiting up to timeout_ms for one to arrive.
bool PeekWindowMessage(WindowHandle window, WindowMessage* out);
bool WaitWindowMessage(WindowHandle window, WindowMessage* out, uint32_t timeout_ms);

// Messages waiting for the window.
size_t CountWindowMessages(WindowHandle window);

// Drops the window's queue with every message in it.
void ClearWindowMessages(WindowHandle window);

}  // namespace plat
