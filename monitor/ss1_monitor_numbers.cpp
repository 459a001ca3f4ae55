// The numbers of a monitored SS1 call, rebuilt from the R2 signals both
// directions logged: each forward signal is read by the backward signal
// that requested it (the one acknowledging the previous forward signal), so
// repeats, the category and the calling-number part land where the
// register exchange put them.
#include <cstring>

#include "e1/ss1/ss1_config.h"
#include "frame/tables/channel_record.h"
#include "monitor/ss1_monitor.h"

namespace vxq {

namespace {

bool At(uint32_t pos, uint8_t code) { return Ss1SignalTable[pos] == code; }

bool Ends(uint8_t code) { return At(15, code) || At(22, code) || At(14, code) || At(17, code); }

// The backward signal starts during the forward one and ends after it.
bool Aligned(const R2LogEntry& f, const R2LogEntry& b) {
  const uint64_t fEnd = uint64_t(f.Start) + f.Duration;
  const uint64_t bEnd = uint64_t(b.Start) + b.Duration;
  return f.Start <= b.Start && b.Start <= fEnd && fEnd <= bEnd;
}

struct Numbers {
  char* Called;
  uint32_t CalledCount = 0;
  char* Calling;
  uint32_t CallingCount = 0;
  bool InCalling = false;

  void Back(uint32_t n) { CalledCount = CalledCount > n ? CalledCount - n : 0; }
  void CalledDigit(uint8_t code) {
    if (code == 0 || code >= 11 || CalledCount >= kSs1SpyNumberMax) return;
    Called[CalledCount++] = code == 10 ? '0' : char('0' + code);
  }
  void CallingDigit(uint8_t code) {
    if (CallingCount >= kSs1SpyNumberMax) return;
    Calling[CallingCount++] = code < 10 ? char('0' + code) : '0';
  }
  // The count moved back by a repeat request; true when l is one.
  bool Repeat(uint8_t l) {
    if (At(13, l)) {
      Back(1);
    } else if (At(18, l)) {
      Back(2);
    } else if (At(19, l)) {
      Back(3);
    } else if (At(20, l)) {
      CalledCount = 0;
    } else {
      return false;
    }
    return true;
  }
  // Forward signal f, requested by backward signal l.
  void Take(uint8_t f, uint8_t l) {
    if (!At(12, l) && !At(16, l) && !At(21, l) && Repeat(l)) {
      CalledDigit(f);
    } else if (At(16, l) && !InCalling) {
      InCalling = true;  // f is the category
    } else if (InCalling) {
      if (At(21, l)) {
        if (f == 15) {
          InCalling = false;
        } else {
          CallingDigit(f);
        }
      } else if (At(12, l)) {
        InCalling = false;
        CalledDigit(f);
      }
    } else if (At(12, l) || At(21, l)) {
      CalledDigit(f);
    }
  }
};

void Empty(Ss1SpyChBlock& s) {
  if (s.R2Log != nullptr) {
    for (uint32_t i = 0; i < kR2LogEntries; ++i) s.R2Log[i] = R2LogEntry{0, 0, '2', 2};
  }
  s.R2LogCount = 0;
}

uint32_t Used(const Ss1SpyChBlock& s) {
  if (s.R2Log == nullptr) return 0;
  return s.R2LogCount < kR2LogUsed ? s.R2LogCount : kR2LogUsed;
}

}  // namespace

uint32_t RebuildSs1SpyNumbers(ChannelRecord* x, ChannelRecord* y, char* called, uint32_t* calledCount, char* calling,
                              uint32_t* callingCount) {
  called[0] = calling[0] = '\0';
  *calledCount = *callingCount = 0;
  Ss1SpyChBlock& sx = x->Ss1Spy;
  Ss1SpyChBlock& sy = y->Ss1Spy;
  const Ss1SpyChBlock* fwd = nullptr;
  const Ss1SpyChBlock* bwd = nullptr;
  if (Used(sx) > 0 && sx.R2Log[0].Group == 0) {
    fwd = &sx;
    bwd = &sy;
  } else if (Used(sx) > 0 && sx.R2Log[0].Group == 1) {
    fwd = &sy;
    bwd = &sx;
  }
  if (fwd == nullptr) return 0;
  const uint32_t nf = Used(*fwd);
  const uint32_t nb = Used(*bwd);
  Numbers n{called, 0, calling, 0, false};
  uint8_t last = 1;
  bool ended = false, complete = false, partial = false;
  uint32_t i = 0, j = 0;
  while (i < nf && j < nb && !ended) {
    const R2LogEntry& f = fwd->R2Log[i];
    const R2LogEntry& b = bwd->R2Log[j];
    if (Aligned(f, b)) {
      n.Take(f.Signal, last);
      last = b.Signal;
      if (Ends(last)) {
        ended = true;
        complete = At(14, last);
      }
      ++i;
      ++j;
      continue;
    }
    partial = true;
    uint32_t k = 0;
    while (k < nf && !Aligned(fwd->R2Log[k], b)) ++k;
    if (k < nf) {
      i = k;
      continue;
    }
    last = b.Signal;
    if (Ends(last)) {
      ended = true;
      complete = At(14, last);
    } else if (!n.Repeat(last) && At(16, last)) {
      n.InCalling = true;
    }
    ++j;
  }
  called[n.CalledCount] = '\0';
  calling[n.CallingCount] = '\0';
  *calledCount = n.CalledCount;
  *callingCount = n.CallingCount;
  Empty(sx);
  Empty(sy);
  return ended && complete && !partial ? 1 : 2;
}

}  // namespace vxq
