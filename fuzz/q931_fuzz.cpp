// The ISDN module's Q.931 reader and its call control: any layer-3 bytes a
// far end sends, mixed with the library's requests and the ticks, are read
// or dropped without harm; a message the reader takes comes out of the
// writer with the same fields; every circuit stays in a state the library
// knows and its texts stay terminated within their fields.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "modules/isdn/isdn_module.h"
#include "modules/isdn/q931.h"

namespace {

bool SameNumber(const isdn::Q931Number& a, const isdn::Q931Number& b) {
  return a.present == b.present && a.type == b.type && a.length == b.length &&
         std::strcmp(a.digits, b.digits) == 0 && a.reason == b.reason;
}

void CheckRoundTrip(const isdn::Q931Message& m) {
  uint8_t out[isdn::kQ931MaxMessage * 4];
  const size_t n = isdn::BuildQ931(m, out, sizeof out);
  FUZZ_CHECK(n != 0);
  isdn::Q931Message again;
  FUZZ_CHECK(isdn::ParseQ931(out, n, &again));
  FUZZ_CHECK(again.type == m.type && again.cr == m.cr && again.cr_flag == m.cr_flag);
  FUZZ_CHECK(again.cr_length == m.cr_length);
  FUZZ_CHECK(again.sending_complete == m.sending_complete);
  FUZZ_CHECK(again.has_cause == m.has_cause && (!m.has_cause || again.cause == m.cause));
  FUZZ_CHECK(again.has_progress == m.has_progress && (!m.has_progress || again.progress == m.progress));
  FUZZ_CHECK(std::strcmp(again.display, m.display) == 0);
  FUZZ_CHECK(SameNumber(again.called, m.called));
  FUZZ_CHECK(SameNumber(again.calling, m.calling));
  FUZZ_CHECK(SameNumber(again.redirecting, m.redirecting));
  FUZZ_CHECK(again.called_sub.length == m.called_sub.length);
  FUZZ_CHECK(std::memcmp(again.called_sub.bytes, m.called_sub.bytes, m.called_sub.length) == 0);
  FUZZ_CHECK(again.has_channel == m.has_channel);
  if (m.has_channel && !m.channel_any) FUZZ_CHECK(again.channel == m.channel);
}

bool Terminated(const char* text, size_t size) { return strnlen(text, size) < size; }

void CheckCircuits(const isdn::Link& l) {
  for (const isdn::Circuit& c : l.circuits) {
    if (!c.exists) continue;
    const int32_t s = c.state;
    FUZZ_CHECK(s == 0 || s == 2 || s == 3 || s == 7 || s == 9 || s == 11 || s == 12 || (s >= 81 && s <= 89));
    FUZZ_CHECK(Terminated(c.rx.called.digits, sizeof c.rx.called.digits));
    FUZZ_CHECK(Terminated(c.rx.display, sizeof c.rx.display));
    FUZZ_CHECK(Terminated(c.rx.progress, sizeof c.rx.progress));
    FUZZ_CHECK(Terminated(c.rx.user_info, sizeof c.rx.user_info));
    FUZZ_CHECK(Terminated(reinterpret_cast<const char*>(c.rx.called_sub.bytes), sizeof c.rx.called_sub.bytes));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  isdn::Module& mod = isdn::g_module;
  mod.links.clear();
  mod.links.resize(1);
  mod.user_links = 1;
  mod.net_links = 0;
  mod.events.clear();
  isdn::Link& l = mod.links[0];
  isdn::LapdInit(l.lapd, false, isdn::LapdTimers{});
  l.lapd.state = ISDN_L2_ESTABLISHED;
  l.was_up = true;
  for (int32_t ts = 1; ts < isdn::kTimeslots; ++ts) {
    l.circuits[ts].exists = ts != 16;
    l.circuits[ts].state = ISDN_CIRCUIT_IDLE;
  }

  FuzzedDataProvider in(data, size);
  while (in.remaining_bytes() > 0) {
    const int32_t ts = in.ConsumeIntegralInRange<int32_t>(0, 32);
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: {
        const std::string number = in.ConsumeRandomLengthString(60);
        isdn::Q931Dial(0, ts, number.c_str(), nullptr, 0);
        break;
      }
      case 1:
        isdn::Q931Alert(0, ts);
        break;
      case 2:
        isdn::Q931Answer(0, ts);
        break;
      case 3:
        isdn::Q931Hangup(0, ts, in.ConsumeIntegralInRange<int32_t>(0, 3));
        break;
      case 4: {
        const std::string digits = in.ConsumeRandomLengthString(60);
        isdn::Q931AppendDigits(0, ts, digits.c_str());
        break;
      }
      case 5:
        for (int n = in.ConsumeIntegralInRange<int>(1, 600); n > 0; --n) isdn::Q931Tick(0, l);
        break;
      default: {
        // A message from the far end: read, then handed to the call control.
        const std::string bytes = in.ConsumeRandomLengthString(isdn::kQ931MaxMessage);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        isdn::Q931Message m;
        if (isdn::ParseQ931(p, bytes.size(), &m)) CheckRoundTrip(m);
        isdn::Q931Receive(0, l, p, bytes.size());
        break;
      }
    }
    CheckCircuits(l);
    mod.events.clear();
    l.lapd.i_queue.clear();
  }
  mod.links.clear();
  return 0;
}
