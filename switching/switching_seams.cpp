#include "switching/switching_seams.h"

#include <atomic>

#include "board/hw_wrappers.h"
#include "frame/api_log.h"
#include "frame/channel_record.h"
#include "frame/last_error.h"
#include "frame/log_mode.h"
#include "frame/seam_call_log.h"

namespace vxq {

namespace {

std::atomic<ListenToChHook> g_listenHook{nullptr};
std::atomic<StopListenToChHook> g_stopListenHook{nullptr};

}  // namespace

int32_t TqmTalkWith(int32_t, int32_t) { return -1; }

void SetListenToChHooks(ListenToChHook listen, StopListenToChHook stop) {
  g_listenHook.store(listen, std::memory_order_release);
  g_stopListenHook.store(stop, std::memory_order_release);
}

uint32_t ListenToCh(ChannelRecord* talker, int32_t volume, ChannelRecord* listener) {
  NoteSeamCall("ListenToCh", int32_t(talker->Board), int32_t(talker->BoardCh), listener->AppCh);
  if (ListenToChHook hook = g_listenHook.load(std::memory_order_acquire)) return hook(talker, volume, listener);
  SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
  return 0;
}

void StopListenToCh(ChannelRecord* talker, ChannelRecord* listener) {
  NoteSeamCall("StopListenToCh", int32_t(talker->Board), int32_t(talker->BoardCh), listener->AppCh);
  if (StopListenToChHook hook = g_stopListenHook.load(std::memory_order_acquire)) hook(talker, listener);
}

}  // namespace vxq
