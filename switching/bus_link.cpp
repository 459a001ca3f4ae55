#include "switching/bus_link.h"

#include <cstddef>
#include <new>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_resources.h"
#include "switching/bus_line.h"
#include "vxq_j8/bus_api.h"

namespace vxq {

// The exported block is read word for word from the record.
#define VXQ_SAME_WORD(field, ref)                                                                        \
  static_assert(offsetof(BusLinkBlock, field) == offsetof(::BusLinkBlock, ref), "bus block: " #field); \
  static_assert(sizeof(BusLinkBlock::field) == 4, "bus block word: " #field);
VXQ_SAME_WORD(BusCap, BusCap)
VXQ_SAME_WORD(FromBusVolumeCap, FromBusVolumeCap)
VXQ_SAME_WORD(Stream, Stream)
VXQ_SAME_WORD(TimeSlot, TimeSlot)
VXQ_SAME_WORD(BusSlot, BusSlot)
VXQ_SAME_WORD(PlayStream, PlayStream)
VXQ_SAME_WORD(PlayTimeSlot, PlayTimeSlot)
VXQ_SAME_WORD(PlayBusSlot, PlayBusSlot)
VXQ_SAME_WORD(LinkVolume, LinkVolume)
VXQ_SAME_WORD(ListenerCount, ListenerCount)
VXQ_SAME_WORD(ListenerListRef, ListenerList)
VXQ_SAME_WORD(HeardCh, HeardCh)
VXQ_SAME_WORD(SpeakVolume, SpeakVolume)
VXQ_SAME_WORD(HeardCount, HeardCount)
VXQ_SAME_WORD(HeardListRef, HeardList)
VXQ_SAME_WORD(BoundVCh, BoundVCh)
VXQ_SAME_WORD(SavedBusSlot, SavedBusSlot)
#undef VXQ_SAME_WORD
static_assert(sizeof(::BusLinkBlock) == 68, "the exported bus block is 68 bytes");

uint16_t ConfMaxListener = 480;
plat::CriticalSection BusLinkLock;

namespace {

template <typename Fn>
void ForEachUsableBoard(Fn fn) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& r = BoardTable[b];
    if (r.BoardState.load() == BOARD_USABLE && r.ChArray != nullptr) fn(uint32_t(b), r);
  }
}

uint32_t ListCapacity() { return ConfMaxListener; }
// An add leaves a list alone once it holds this many.
int32_t ListLimit() { return ConfMaxListener == 0 ? 0 : int32_t(ConfMaxListener) - 1; }

void ClearList(int32_t* list) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < ListCapacity(); ++i) list[i] = -1;
}

// Both lists or neither: a channel is never left with only one.
bool AllocLists(ChannelRecord& ch) {
  BusLinkLists& l = ch.BusLists;
  if (l.ListenerList != nullptr && l.HeardList != nullptr) return true;
  delete[] l.ListenerList;
  delete[] l.HeardList;
  l.ListenerList = new (std::nothrow) int32_t[ListCapacity() == 0 ? 1 : ListCapacity()]();
  l.HeardList = l.ListenerList == nullptr ? nullptr : new (std::nothrow) int32_t[ListCapacity() == 0 ? 1 : ListCapacity()]();
  if (l.HeardList == nullptr) {
    delete[] l.ListenerList;
    l.ListenerList = nullptr;
    SetLastErrMsgText("Alloc space fail!");
    return false;
  }
  return true;
}

void ResetLinks(ChannelRecord& ch) {
  BusLinkBlock& k = ch.BusLink;
  k.HeardCh = -1;
  k.LinkVolume = 0;
  k.ListenerCount = 0;
  k.HeardCount = 0;
  ClearList(ch.BusLists.ListenerList);
  ClearList(ch.BusLists.HeardList);
}

void PlaceOnSlot(ChannelRecord& ch, int32_t slot) {
  BusLinkBlock& k = ch.BusLink;
  k.BusSlot = slot;
  k.Stream = slot / kSlotsPerStream;
  k.TimeSlot = slot % kSlotsPerStream;
}

// The caller has seen room under the limit.
void Append(int32_t* list, int32_t& count, int32_t appCh) {
  if (list == nullptr || count >= ListLimit()) return;
  list[count++] = appCh;
}

// Takes appCh out, keeping the order of the others.
void Remove(int32_t* list, int32_t& count, int32_t appCh) {
  if (list == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] != appCh) continue;
    for (int32_t j = i; j + 1 < count; ++j) list[j] = list[j + 1];
    list[--count] = -1;
    return;
  }
}

bool ChannelForm(const ChannelRecord* t, const ChannelRecord* l) {
  const auto cls = [](const ChannelRecord* c) {
    return c->BoardModelClass == 6 || c->BoardModelClass == 12 || c->BoardModelClass == 16;
  };
  return cls(t) || cls(l);
}

// The two source words of the listener's hardware call: the talker's
// board and board channel, or its stream and timeslot.
void SourceOf(const ChannelRecord* t, const ChannelRecord* l, int32_t* a, int32_t* b) {
  if (ChannelForm(t, l)) {
    *a = int32_t(t->Board);
    *b = int32_t(t->BoardCh);
  } else {
    *a = t->BusLink.Stream;
    *b = t->BusLink.TimeSlot;
  }
}

void FailWithBoardText(uint16_t code, const char* what, const ChannelRecord* l) {
  char board[HW_ERR_MSG_SIZE] = "";
  HwGetErrMsg(l->Board, board);
  board[HW_ERR_MSG_SIZE - 1] = '\0';
  SetLastError(code, "%s() on Ch=%d failed!%s", what, l->AppCh, board);
  LogBusFailure(l);
}

}  // namespace

void InitBusLinkBlocks() {
  int32_t counter = 0;
  ForEachUsableBoard([&](uint32_t b, BoardRecord& board) {
    for (uint32_t c = 0; c < board.ChCount; ++c) {
      ChannelRecord& ch = board.ChArray[c];
      BusLinkBlock& k = ch.BusLink;
      const int32_t bc = int32_t(c);
      k.BusCap = uint32_t(HwQuery(b, bc, HWCAP_BUS_LINK));
      k.FromBusVolumeCap = uint32_t(HwQuery(b, bc, HWCAP_LINK_FROM_BUS_VOLUME));
      k.SpeakVolume = ch.ChType == SOFTFAX_CH ? 0 : HwGetSpeakVolume(b, bc);
      k.ListenerListRef = k.HeardListRef = uint32_t(ch.AppCh);
      if (ch.ChType == SOFTFAX_CH) ch.Fax.SoftFaxFlag = uint32_t(HwQuery(b, bc, kSoftFaxQuery));
      ch.Fax.EchoMarker = -1;
      ch.Fax.SavedOption9 = kNothingSaved;
      AllocLists(ch);
      ResetLinks(ch);
      if (k.BusCap == 0) continue;
      PlaceOnSlot(ch, counter++);
      HwLinkToBus(b, bc, k.Stream, k.TimeSlot);
      if (ch.ChType == REC_CH) {
        k.PlayBusSlot = k.BusSlot + TotalAppCh;
        k.PlayStream = k.PlayBusSlot / kSlotsPerStream;
        k.PlayTimeSlot = k.PlayBusSlot % kSlotsPerStream;
        HwLinkPlayToBus(b, bc, k.PlayStream, k.PlayTimeSlot);
      }
      k.BoundVCh = -1;
      k.SavedBusSlot = -1;
    }
    if (HwBound(b, HWF_HwLinkBusToG729)) HwLinkBusToG729(b, counter);
  });
  ForEachUsableBoard([&](uint32_t b, BoardRecord&) {
    if (HwBound(b, HWF_HwLinkResDsp)) counter += HwLinkResDsp(b, counter);
  });
}

// A start that fails after the set-up has no close to free the lists, so
// this frees what is left of them (the close has freed them already).
void CloseBusLink() {
  ForEachBuiltChannel([](ChannelRecord& r) {
    delete[] r.BusLists.ListenerList;
    r.BusLists.ListenerList = nullptr;
    delete[] r.BusLists.HeardList;
    r.BusLists.HeardList = nullptr;
  });
}

void RenumberBusSlots(uint32_t board) {
  int32_t slot = 0;
  ForEachUsableBoard([&](uint32_t b, BoardRecord& r) {
    for (uint32_t c = 0; c < r.ChCount; ++c) {
      ChannelRecord& ch = r.ChArray[c];
      ch.BusLink.BusCap = uint32_t(HwQuery(b, int32_t(c), HWCAP_BUS_LINK));
      // A board that was away at start-up has records but no lists yet.
      AllocLists(ch);
      ResetLinks(ch);
      if (ch.BusLink.BusCap == 0) continue;
      PlaceOnSlot(ch, slot++);
      if (b == board && HwBound(board, HWF_HwLinkToBus)) {
        HwLinkToBus(board, int32_t(c), ch.BusLink.Stream, ch.BusLink.TimeSlot);
      }
    }
  });
  ForEachUsableBoard([&](uint32_t b, BoardRecord&) {
    if (HwBound(b, HWF_HwLinkResDsp)) slot += HwLinkResDsp(b, slot);
  });
}

uint32_t SetBusLinkVolume(ChannelRecord* ch, int32_t volume) {
  ch->BusLink.LinkVolume = volume;
  return 1;
}

bool UsesRecordPlayPath(const ChannelRecord* t, const ChannelRecord* l) {
  const auto cls = [](const ChannelRecord* c, uint32_t v) { return c->BoardModelClass == v; };
  const auto apartClass = [&](const ChannelRecord* c) { return cls(c, 6) || cls(c, 12) || cls(c, 16); };
  const bool apart = t->Board != l->Board && (apartClass(t) || apartClass(l) || BusPlayListen == 0);
  return apart || cls(t, 21) || cls(t, 24) || cls(l, 21) || cls(l, 24);
}

uint32_t AddBusListener(ChannelRecord* t, ChannelRecord* l) {
  plat::CriticalSectionGuard guard(BusLinkLock);
  // A link that no list holds could never be undone through the API.
  if (t->BusLink.ListenerCount >= ListLimit() || t->BusLists.ListenerList == nullptr) {
    SetLastError(ERR_STATE, "Listener list of Ch=%d is full!", t->AppCh);
    LogBusFailure(l);
    return 0;
  }
  if (l->BusLink.HeardCount >= ListLimit() || l->BusLists.HeardList == nullptr) {
    SetLastError(ERR_STATE, "Heard list of Ch=%d is full!", l->AppCh);
    LogBusFailure(l);
    return 0;
  }
  if (!UsesRecordPlayPath(t, l)) {
    int32_t a = 0, b = 0;
    SourceOf(t, l, &a, &b);
    const int32_t lc = int32_t(l->BoardCh);
    if (ChannelForm(t, l)) {
      HwLinkFromBus(l->Board, lc, a, b);
      if (l->BusLink.FromBusVolumeCap != 0) HwSetLinkFromBusVolume(l->Board, lc, a, b, t->BusLink.LinkVolume);
    } else {
      if (HwLinkFromBus(l->Board, lc, a, b) == 0) {
        FailWithBoardText(kErrBusLink, "HwLinkFromBus", l);
        return 0;
      }
      if (l->BusLink.FromBusVolumeCap != 0 && HwSetLinkFromBusVolume(l->Board, lc, a, b, t->BusLink.LinkVolume) == 0) {
        HwUnLinkFromBus(l->Board, lc, a, b);
        FailWithBoardText(ERR_PARAM, "HwSetLinkFromBusVolume", l);
        return 0;
      }
    }
  }
  Append(t->BusLists.ListenerList, t->BusLink.ListenerCount, l->AppCh);
  Append(l->BusLists.HeardList, l->BusLink.HeardCount, t->AppCh);
  l->BusLink.HeardCh = t->AppCh;
  return 1;
}

uint32_t RemoveBusListener(ChannelRecord* t, ChannelRecord* l) {
  plat::CriticalSectionGuard guard(BusLinkLock);
  if (!UsesRecordPlayPath(t, l)) {
    int32_t a = 0, b = 0;
    SourceOf(t, l, &a, &b);
    if (HwUnLinkFromBus(l->Board, int32_t(l->BoardCh), a, b) == 0) {
      FailWithBoardText(kErrBusLink, "HwUnLinkFromBus", l);
      return 0;
    }
  }
  Remove(t->BusLists.ListenerList, t->BusLink.ListenerCount, l->AppCh);
  Remove(l->BusLists.HeardList, l->BusLink.HeardCount, t->AppCh);
  const int32_t* heard = l->BusLists.HeardList;
  l->BusLink.HeardCh = l->BusLink.HeardCount >= 1 && heard != nullptr ? heard[0] : -1;
  return 1;
}

void DropBusListener(ChannelRecord* t, ChannelRecord* l) {
  plat::CriticalSectionGuard guard(BusLinkLock);
  BusLinkBlock& k = t->BusLink;
  if (k.ListenerCount < 1 || t->BusLists.ListenerList == nullptr) return;
  t->BusLists.ListenerList[--k.ListenerCount] = -1;
  if (l == nullptr) return;
  Remove(l->BusLists.HeardList, l->BusLink.HeardCount, t->AppCh);
  l->BusLink.HeardCh = l->BusLink.HeardCount >= 1 ? l->BusLists.HeardList[0] : -1;
}

void DropBusHeard(ChannelRecord* l, ChannelRecord* t) {
  plat::CriticalSectionGuard guard(BusLinkLock);
  BusLinkBlock& k = l->BusLink;
  if (k.HeardCount < 1 || l->BusLists.HeardList == nullptr) return;
  l->BusLists.HeardList[--k.HeardCount] = -1;
  k.HeardCh = k.HeardCount >= 1 ? l->BusLists.HeardList[0] : -1;
  if (t != nullptr) Remove(t->BusLists.ListenerList, t->BusLink.ListenerCount, l->AppCh);
}

int32_t FirstListener(const ChannelRecord* t) {
  const int32_t* list = t->BusLists.ListenerList;
  return list == nullptr || t->BusLink.ListenerCount < 1 ? -1 : list[0];
}

bool ListHolds(const int32_t* list, int32_t count, int32_t appCh) {
  for (int32_t i = 0; list != nullptr && i < count; ++i) {
    if (list[i] == appCh) return true;
  }
  return false;
}

// The record control's mixer asks whether a channel hears its partner.
bool HearsChannel(const ChannelRecord* ch, int32_t appCh) {
  return ListHolds(ch->BusLists.HeardList, ch->BusLink.HeardCount, appCh);
}

}  // namespace vxq
