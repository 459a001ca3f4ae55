#include "frame/events/app_events.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frame/events/event_log_lines.h"
#include "frame/events/event_settings.h"
#include "frame/logs/log_mode.h"
#include "frame/queues/pass_pool.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/format.h"
#include "platform/window_msg.h"

namespace vxq {

namespace {

// Names by code; codes without a name have "".
constexpr const char* kEventNames[kEventCodeCount] = {
    "E_PROC_Recognize",         // 0
    "E_CHG_ISDNStatus",         // 1
    "E_RCV_Ss7Msu",             // 2
    "E_CHG_Mtp3State",          // 3
    "",                         // 4
    "E_CHG_FaxPages",           // 5
    "E_PROC_FaxEnd",            // 6
    "E_CHG_PcmLinkStatus",      // 7
    "E_CHG_LineVoltage",        // 8
    "E_RCV_CAS",                // 9
    "E_RCV_R2",                 // 10
    "E_PROC_WaitDTMF",          // 11
    "E_CHG_RcvDTMF",            // 12
    "E_PROC_SendDTMF",          // 13
    "E_PROC_SendFlash",         // 14
    "E_PROC_PlayEnd",           // 15
    "E_PROC_PlayFile",          // 16
    "E_PROC_PlayFileList",      // 17
    "E_PROC_PlayMem",           // 18
    "E_PROC_RecordEnd",         // 19
    "E_PROC_RecordFile",        // 20
    "E_PROC_RecordMem",         // 21
    "E_PROC_SendFSK",           // 22
    "E_PROC_RcvFSK",            // 23
    "E_CHG_ChState",            // 24
    "E_PROC_AutoDial",          // 25
    "E_CHG_RemoteChBlock",      // 26
    "E_CHG_RemotePCMBlock",     // 27
    "E_SYS_ActualPickup",       // 28
    "E_CHG_RingFlag",           // 29
    "E_CHG_RingCount",          // 30
    "E_CHG_CIDExBuf",           // 31
    "E_CHG_RxPhoNumBuf",        // 32
    "E_CHG_PolarRvrsCount",     // 33
    "E_SYS_RemotePickup",       // 34
    "E_CHG_FlashCount",         // 35
    "E_CHG_HookState",          // 36
    "E_CHG_ToneAnalyze",        // 37
    "E_OverallEnergy",          // 38
    "E_CHG_OvrlEnrgLevel",      // 39
    "E_CHG_BusyTone",           // 40
    "E_CHG_BusyToneEx",         // 41
    "E_CHG_VocFxFlag",          // 42
    "E_CHG_ToneValue",          // 43
    "E_CHG_RingEchoToneTime",   // 44
    "E_CHG_PeakFrq",            // 45
    "E_SYS_BargeIn",            // 46
    "E_SYS_NoSound",            // 47
    "E_SYS_TIMEOUT",            // 48
    "E_CHG_SpyState",           // 49
    "E_CHG_SpyLinkStatus",      // 50
    "E_RCV_ZAD_AUDIO",          // 51
    "E_RCV_ZAD_HOOK",           // 52
    "E_RCV_ZAD_LAMP",           // 53
    "E_RCV_ZAD_FKEY",           // 54
    "E_RCV_ZAD_DKEY",           // 55
    "E_RCV_ZAD_VOX",            // 56
    "E_RCV_ZAD_DISPLAY",        // 57
    "E_RCV_ZAD_DIRECTION",      // 58
    "E_RCV_ZAD_RING",           // 59
    "E_CHG_CICRxPhoNumBuf",     // 60
    "E_CHG_CICState",           // 61
    "E_PROC_CICAutoDial",       // 62
    "E_RCV_Ss7IsupUtuinf",      // 63
    "E_CHG_Mtp2Status",         // 64
    "E_RCV_WqnDChannel",        // 65
    "E_RCV_Ss7SpyMsu",          // 66
    "E_CHG_ToneDetector",       // 67
    "E_CHG_ToneDetectorItem",   // 68
    "",                         // 69
    "E_PROC_FaxDcnTag",         // 70
    "E_CHG_AMD",                // 71
    "E_RCV_Ss7IsupCpg",         // 72
    "E_CHG_CbChStatus",         // 73
    "",                         // 74
    "",                         // 75
    "",                         // 76
    "",                         // 77
    "",                         // 78
    "",                         // 79
    "E_REFER_Status",           // 80
    "E_CHG_SpyHangupInfo",      // 81
    "E_CHG_CallBackRingCount",  // 82
    "E_CHG_RcvMF",              // 83
    "E_CHG_Pcm32LineState",     // 84
};

// The event range of the API log range; a bound of -1 does not apply.
bool InLoggedEventRange(uint16_t code) {
  const int32_t lo = ApiLogRange.evMin.load(std::memory_order_relaxed);
  const int32_t hi = ApiLogRange.evMax.load(std::memory_order_relaxed);
  return (lo == -1 || code >= lo) && (hi == -1 || code <= hi);
}

// Measures a parameter against the last delivered value of its channel:
// false when the change is below the threshold; else the value is kept.
template <typename T>
bool PassesAgainst(T* last, uint32_t param, uint32_t threshold) {
  if (last == nullptr) return true;
  const int64_t diff = static_cast<int64_t>(param) - static_cast<int64_t>(LoadShared(*last));
  if ((diff < 0 ? -diff : diff) < threshold) return false;
  StoreShared(*last, static_cast<T>(param));
  return true;
}

// The change threshold of the measuring events. The last value follows
// every change that passes, even while the event is disabled.
bool PassesThreshold(const EventRecord& rec, const EventOutputSetting& s) {
  switch (rec.EventCode) {
    case E_CHG_LineVoltage:
      return PassesAgainst(ChLastLineVoltage(rec.nReference), rec.dwParam, s.Threshold);
    case E_OverallEnergy:
      return PassesAgainst(ChLastOverallEnergy(rec.nReference), rec.dwParam, s.Threshold);
    case E_CHG_PeakFrq:
      return PassesAgainst(ChLastPeakFrq(rec.nReference), rec.dwParam, s.Threshold);
    default:
      return true;
  }
}

// The event queue's two sides. The ring's header keeps both positions in
// one cache line; were each side to read and write them on every record,
// that line would cross between the posting and the reading thread twice
// an event. So each side keeps its own copy of the other side's position,
// always behind the truth (so it never claims room or records that are not
// there), and looks at the shared word only when its copy says full (the
// poster) or empty (the reader).
//
// Posters all hold EventPostLock and readers EventQueueLock: one writer and
// one reader, which the positions let meet without a lock of their own.
// The writer moves the header's write position (release) with every record;
// the reader keeps the exact read position in a word of its own (release
// per record, acquired by a poster that finds its copy full), and stores it
// into the header only now and then: after a quarter of the ring, and
// before it waits. Each side's words have a line pair of their own.

// Touched only under EventPostLock (and under both locks as a queue is made).
struct alignas(128) PosterSide {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t write = 0;     // the header's write position; only posters move it
  uint32_t readSeen = 0;  // a read position the reader has reached
};
// Touched only under EventQueueLock (and under both locks as a queue is made).
struct alignas(128) ReaderSide {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t read = 0;       // the next byte or record to hand out
  uint32_t writeSeen = 0;  // records up to here are in the queue
  uint32_t published = 0;  // the read position last stored in the header
};
// The read position, exact: stored by the reader as it takes each record,
// after it copied the record out; a poster loads it before it reuses room.
struct alignas(128) ReadMark {
  std::atomic<uint32_t> pos{0};
};

PosterSide g_poster;
ReaderSide g_reader;
ReadMark g_readMark;

// The poster's copy of the read position brought up to the reader's.
void CatchUpRead() { g_poster.readSeen = g_readMark.pos.load(std::memory_order_acquire); }

// Publishes a write position the poster has moved.
void PublishWrite(uint32_t w) {
  g_poster.write = w;
  RingBufPublishWritePosition(EventQueue, w);
}

// Whether n more bytes fit; the shared read position is looked at only
// when the poster's copy says they do not.
bool RoomForBytes(uint32_t n) {
  const PosterSide& p = g_poster;
  if (n <= RingBufFreeBetween(p.size, p.write, p.readSeen)) return true;
  CatchUpRead();
  return n <= RingBufFreeBetween(p.size, p.write, p.readSeen);
}

bool PutBytes(const void* src, uint32_t n) {
  if (n == 0 || !RoomForBytes(n)) return n == 0;
  const PosterSide& p = g_poster;
  const uint32_t first = std::min(n, p.size - p.write);
  std::memcpy(p.data + p.write, src, first);
  if (n > first) std::memcpy(p.data, static_cast<const uint8_t*>(src) + first, n - first);
  PublishWrite(RingBufAdvanceIn(p.size, p.write, n));
  return true;
}

// Where a record of n bytes goes, as the ring places records; UINT32_MAX
// when it does not fit.
uint32_t RecordPlace(uint32_t n) {
  const PosterSide& p = g_poster;
  uint32_t place = RingBufRecordPlaceFor(p.size, p.write, p.readSeen, n);
  if (place != UINT32_MAX) return place;
  CatchUpRead();
  return RingBufRecordPlaceFor(p.size, p.write, p.readSeen, n);
}

uint8_t* ReserveRecord(uint32_t n) {
  const uint32_t place = RecordPlace(n);
  return place == UINT32_MAX ? nullptr : g_poster.data + place;
}

// Publishes a record of n bytes built at place, which RecordPlace gave.
void PublishRecordAt(uint32_t place, uint32_t n) {
  const PosterSide& p = g_poster;
  if (place == p.write) {
    PublishWrite(RingBufAdvanceIn(p.size, p.write, n));
  } else {
    p.data[p.write] = kRecordWrapMarker;
    PublishWrite(n);
  }
}

// Publishes the record built at the place ReserveRecord gave (the reader
// only frees room, so the place is still the same); false when it does not
// fit or its head disagrees with n.
bool CommitRecord(uint32_t n) {
  const uint32_t place = RecordPlace(n);
  if (place == UINT32_MAX) return false;
  const uint8_t* record = g_poster.data + place;
  if (record[0] == kRecordWrapMarker || kRecordHeadSize + RingBufRecordBodyLength(record) != n) return false;
  PublishRecordAt(place, n);
  return true;
}

// Writes a plain record into the queue in one piece: the queue is sized in
// whole records, so a record never meets the end of the ring.
bool PutPlain(const void* bytes, uint32_t n) { return PutBytes(bytes, n); }

// Builds the record in place; its head is ours, so it is published as built.
bool PutExtended(const EventRecord& rec, const void* data) {
  const uint32_t n = kExtRecordFixedSize + rec.DataLength;
  const uint32_t at = RecordPlace(n);
  if (at == UINT32_MAX) return false;
  uint8_t* place = g_poster.data + at;
  RingBufMakeRecordHead(place, 0, 0, static_cast<uint16_t>(sizeof(EventRecord) + rec.DataLength));
  std::memcpy(place + kRecordHeadSize, &rec, sizeof rec);
  if (rec.DataLength > 0) std::memcpy(place + kExtRecordFixedSize, data, rec.DataLength);
  PublishRecordAt(at, n);
  return true;
}

// Stores the read position into the header when it moved at least minMove
// bytes since the last store.
void PublishRead(uint32_t minMove) {
  ReaderSide& r = g_reader;
  if (r.published == r.read || RingBufUsedBetween(r.size, r.read, r.published) < minMove) return;
  RingBufPublishReadPosition(EventQueue, r.read);
  r.published = r.read;
}

// The reader's copy of the write position brought up to the poster's.
void CatchUpWrite() {
  PublishRead(g_reader.size / 4);
  g_reader.writeSeen = RingBufWritePosition(EventQueue);
}

// Bytes waiting; the shared write position is looked at only when the
// reader's copy shows fewer than n.
uint32_t WaitingBytes(uint32_t n) {
  const ReaderSide& r = g_reader;
  uint32_t used = RingBufUsedBetween(r.size, r.writeSeen, r.read);
  if (used >= n && n > 0) return used;
  CatchUpWrite();
  return RingBufUsedBetween(r.size, r.writeSeen, r.read);
}

// Hands the room of what the reader took back to the posters.
void MarkRead(uint32_t pos) {
  g_reader.read = pos;
  g_readMark.pos.store(pos, std::memory_order_release);
}

// Readers about to wait or waiting on EventQueueEvent. A poster sets the
// event only while one may wait; a reader clears it before it waits and
// looks at the queue once more, so a record put meanwhile is never missed.
// EventPostLock orders the two sides: the poster reads the count inside
// its hold, the reader counts itself before it passes through the lock and
// looks at the queue after; whichever hold comes first, the other side sees
// its word (the count, or the record). Posters pay no fence for it.
std::atomic<uint32_t> g_queueWaiters{0};

// Takes one whole plain record of n bytes; plain records are never split.
bool TakePlain(void* out, uint32_t n) {
  if (EventQueue == nullptr) return false;
  if (WaitingBytes(n) < n) return false;
  const ReaderSide& r = g_reader;
  const uint32_t first = std::min(n, r.size - r.read);
  std::memcpy(out, r.data + r.read, first);
  if (n > first) std::memcpy(static_cast<uint8_t*>(out) + first, r.data, n - first);
  MarkRead(RingBufAdvanceIn(r.size, r.read, n));
  return true;
}

// Start of the next record, past a wrap marker; UINT32_MAX when empty.
uint32_t NextRecordStart() {
  if (WaitingBytes(1) == 0) return UINT32_MAX;
  const ReaderSide& r = g_reader;
  return r.data[r.read] == kRecordWrapMarker ? 0 : r.read;
}

}  // namespace

std::atomic<uint32_t> EventWorkMode{TQM_EVENT_OFF};
std::atomic<uint32_t> EventQueueMode{TQM_EVENT_OFF};
std::atomic<uint32_t> EventQueueForm{0};
RingBuffer* EventQueue = nullptr;
RingBuffer* UserEventQueue = nullptr;
plat::Event EventQueueEvent(plat::EventReset::kManual);
std::atomic<bool> EventQueueEventOpen{false};
plat::CriticalSection EventQueueLock;
plat::CriticalSection UserEventQueueLock;
plat::CriticalSection EventPostLock;

void AppEventName(char* text, uint16_t code) { plat::CopyText(text, kEventNameSize, AppEventNameText(code)); }

const char* AppEventNameText(uint16_t code) { return code < kEventCodeCount ? kEventNames[code] : ""; }

void SettingToWords(const EventOutputSetting& s, uintptr_t words[TQM_EVSET_COUNT]) {
  words[TQM_EVSET_MODE] = s.Mode;
  words[TQM_EVSET_TARGET] = s.Target;
  words[TQM_EVSET_THRESHOLD] = s.Threshold;
  words[TQM_EVSET_PARAM] = s.Param;
  words[TQM_EVSET_USER_VALUE] = s.UserValue;
}

void SettingFromWords(EventOutputSetting& s, const uintptr_t words[TQM_EVSET_COUNT]) {
  s.Mode = static_cast<uint32_t>(words[TQM_EVSET_MODE]);
  s.Target = words[TQM_EVSET_TARGET];
  StoreShared(s.Threshold, static_cast<uint32_t>(words[TQM_EVSET_THRESHOLD]));  // read whole by PostEvent
  s.Param = static_cast<uint32_t>(words[TQM_EVSET_PARAM]);
  s.UserValue = words[TQM_EVSET_USER_VALUE];
}

void SignalEventQueue() {
  if (!EventQueueEventOpen.load(std::memory_order_acquire)) return;
  if (g_queueWaiters.load(std::memory_order_relaxed) != 0) EventQueueEvent.Set();
}

plat::WaitResult WaitForEventQueue(uint32_t timeoutMs, bool (*keepWaiting)(uintptr_t), uintptr_t context) {
  g_queueWaiters.fetch_add(1, std::memory_order_relaxed);
  EventQueueEvent.Reset();
  // Every post before this hold is seen below; every later one sees the count.
  EventPostLock.Enter();
  EventPostLock.Leave();
  plat::WaitResult r = plat::WaitResult::kSignaled;
  if (EventQueue != nullptr) PublishRead(1);
  if (EventQueue != nullptr && WaitingBytes(0) == 0 &&
      EventQueueEventOpen.load(std::memory_order_acquire) && (keepWaiting == nullptr || keepWaiting(context))) {
    EventQueueLock.Leave();
    r = EventQueueEvent.Wait(timeoutMs);
    EventQueueLock.Enter();
  }
  g_queueWaiters.fetch_sub(1, std::memory_order_relaxed);
  return r;
}

namespace {

// E_OverallEnergy comes with every energy report of every analysing
// channel, mostly disabled or below its threshold: such a post ends here,
// without EventPostLock, with what DispatchEvent would have done (nothing,
// or the last value following a change while disabled). Its posters are
// the analysers, which hold ChOperationLock, so the last value is theirs;
// the setting's enable and threshold are written whole under EventPostLock
// and read whole here.
bool EndedBeforeLock(uint16_t code, int32_t reference, uint32_t param) {
  if (code != E_OverallEnergy) return false;
  // A channel's event: the setting and the last value are both the channel's.
  ChannelRecord* ch = AppChannel(reference);
  if (ch == nullptr) return false;
  const EventOutputSetting* s = &ch->EventSettings[code];
  uint32_t* last = &ch->Tone.LastOverallEnergy;
  const int64_t diff = static_cast<int64_t>(param) - static_cast<int64_t>(LoadShared(*last));
  if ((diff < 0 ? -diff : diff) < LoadShared(s->Threshold)) return true;
  if (LoadShared(s->Enable) != 0) return false;
  StoreShared(*last, param);
  return true;
}

}  // namespace

int32_t PostEvent(uint16_t code, int32_t reference, uint32_t param) {
  if (reference == -1) return -1;
  if (EndedBeforeLock(code, reference, param)) return -1;
  WaitPassTurn();
  EventRecord rec{};
  rec.EventCode = code;
  rec.nReference = reference;
  rec.dwParam = param;
  plat::CriticalSectionGuard guard(EventPostLock);
  return DispatchEvent(rec, nullptr);
}

int32_t PostEventRecord(EventRecord& record, const void* data) {
  WaitPassTurn();
  plat::CriticalSectionGuard guard(EventPostLock);
  return DispatchEvent(record, data);
}

int32_t DispatchEvent(EventRecord& rec, const void* data) {
  if (rec.nReference == -1) return -1;
  // Board messages and peers name the object: an unknown one finds no setting.
  EventOutputSetting* s = FindEventSetting(rec.EventCode, rec.nReference);
  if (s == nullptr) return -1;
  if (!PassesThreshold(rec, *s)) return -1;
  if (rec.EventCode == E_REFER_Status) s->Enable = 1;
  if (s->Enable == 0) return -1;
  const uint32_t mode = s->Mode;
  if (mode != TQM_EVENT_WINDOW && EventQueue == nullptr) return -1;

  const bool logged = InLoggedEventRange(rec.EventCode);
  const uint32_t logMode = LogMode.load(std::memory_order_relaxed);
  if (logMode == 5 && logged) WriteEventDebug(rec.EventCode, rec.nReference, rec.dwParam);

  bool extended = false;
  if (mode == TQM_EVENT_WINDOW) {
    plat::PostMessageA(reinterpret_cast<plat::WindowHandle>(s->Target), TQM_EVENT_MESSAGE_BASE + rec.EventCode,
                       static_cast<uintptr_t>(static_cast<uint32_t>(rec.nReference)),
                       static_cast<intptr_t>(rec.dwParam));
  } else {
    // The queue keeps the one delivery and record form it was made for; a
    // callback record without a callback would be called through null.
    if (mode != EventQueueMode.load(std::memory_order_relaxed)) return -1;
    if (mode == TQM_EVENT_CALLBACK && s->Target == 0) return -1;
    extended = EventQueueForm.load(std::memory_order_relaxed) == 1;
    bool put;
    if (!extended) {
      if (mode == TQM_EVENT_POLLING) {
        PlainEventRecord r{rec.EventCode, 0, rec.nReference, rec.dwParam};
        put = PutPlain(&r, sizeof r);
      } else {
        PlainCallbackRecord r{s->Target, rec.EventCode, 0, rec.nReference, rec.dwParam, 0, s->UserValue};
        put = PutPlain(&r, sizeof r);
      }
    } else {
      if (mode == TQM_EVENT_CALLBACK) {
        rec.UserValue = s->UserValue;
        rec.Callback = s->Target;
      }
      if (data == nullptr) rec.DataLength = 0;
      if (rec.DataLength > kMaxEventData) rec.DataLength = kMaxEventData;
      put = PutExtended(rec, data);
    }
    if (!put) return -1;  // queue full: the event is dropped
    SignalEventQueue();
  }

  if ((logMode == 3 || logMode == 4) && logged) {
    if (extended) {
      WriteEventLogEx(rec.EventCode, rec.nReference, rec.dwParam, rec.SubReason, rec.XtraInfo, rec.EventFlag, data,
                      rec.DataLength);
    } else {
      WriteEventLog(rec.EventCode, rec.nReference, rec.dwParam);
    }
  }
  return 0;
}

bool TakePlainPollRecord(PlainEventRecord* out) { return TakePlain(out, sizeof *out); }

bool TakePlainCallbackRecord(PlainCallbackRecord* out) { return TakePlain(out, sizeof *out); }

bool TakeExtRecord(EventRecord* out, void* buf, uint32_t bufSize, uint32_t* carried) {
  if (EventQueue == nullptr) return false;
  const uint32_t start = NextRecordStart();
  if (start == UINT32_MAX) return false;
  const uint8_t* record = g_reader.data + start;
  const uint32_t body = RingBufRecordBodyLength(record);
  bool got = false;
  // Only this code writes the queue, but a short body is not read past.
  if (body >= sizeof(EventRecord)) {
    std::memcpy(out, record + kRecordHeadSize, sizeof *out);
    const uint32_t length = body - static_cast<uint32_t>(sizeof(EventRecord));
    *carried = length;
    const uint32_t n = length < bufSize ? length : bufSize;
    if (n > 0 && buf != nullptr) std::memcpy(buf, record + kExtRecordFixedSize, n);
    got = true;
  }
  MarkRead(RingBufAdvanceIn(g_reader.size, start, kRecordHeadSize + body));
  return got;
}

void ResetEventQueueSides() {
  RingBuffer* ring = EventQueue;
  g_poster = PosterSide{};
  g_reader = ReaderSide{};
  if (ring == nullptr) {
    g_readMark.pos.store(0, std::memory_order_relaxed);
    return;
  }
  g_poster.data = g_reader.data = RingBufData(ring);
  g_poster.size = g_reader.size = ring->Size;
  g_poster.write = g_reader.writeSeen = RingBufWritePosition(ring);
  g_poster.readSeen = g_reader.read = g_reader.published = RingBufReadPosition(ring);
  g_readMark.pos.store(g_reader.read, std::memory_order_relaxed);
}

bool EventQueueRoomFor(uint32_t n) { return EventQueue != nullptr && RoomForBytes(n); }

bool PutEventQueueBytes(const void* bytes, uint32_t n) { return EventQueue != nullptr && PutBytes(bytes, n); }

uint8_t* ReserveEventQueueRecord(uint32_t n) { return EventQueue != nullptr ? ReserveRecord(n) : nullptr; }

bool CommitEventQueueRecord(uint32_t n) { return EventQueue != nullptr && CommitRecord(n); }

void FillAppEventRecord(AppEventRecord* app, const EventRecord& rec, uint32_t copied, uint32_t carried) {
  app->EventCode = rec.EventCode;
  app->nReference = rec.nReference;
  app->dwParam = rec.dwParam;
  app->UserValue = rec.UserValue;
  app->SubReason = rec.SubReason;
  app->XtraInfo = rec.XtraInfo;
  app->dwReserved[0] = 0;
  app->dwReserved[2] = 0;
  app->dwReserved[3] = 0;
  app->EventFlag = rec.EventFlag;
  app->DataLength = 0;
  if (carried > 0) {
    app->DataLength = copied;
    if (copied < carried) app->EventFlag |= TQM_EVENT_FLAG_DATA_CUT;
  }
}

}  // namespace vxq
