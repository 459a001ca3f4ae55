#include "tests/support/tup_far_end.h"

#include <chrono>
#include <thread>

namespace vxqtest {

namespace {

TupFarEnd::Replies Reply(const TupMsg& heard, TupMsg m) {
  m.cic = heard.cic;
  return {m};
}

}  // namespace

bool TupFarEnd::Send(TupMsg m, uint32_t ts) {
  m.cic = TupCic(wirePcm_, ts);
  return srv_.Ok("msu " + std::to_string(localPcm_) + " " + HexOf(TupEncode(label_, m)));
}

bool TupFarEnd::Serve() {
  bool ok = true;
  for (const Ss7SrvRx& r : srv_.Received(nextRx_)) {
    nextRx_ = r.index + 1;
    if (r.msg.empty() || r.msg[0] != 5 || r.msg.size() < 5) continue;
    const TupDecoded d = TupDecode(std::vector<uint8_t>(r.msg.begin() + 4, r.msg.end()));
    if (!d.ok) {
      ok = false;
      continue;
    }
    heard_.push_back(d);
    auto rule = rules_.find(d.msg.name);
    if (rule == rules_.end()) continue;
    for (const TupMsg& m : rule->second(d.msg)) ok = Send(m) && ok;
  }
  return ok;
}

bool TupFarEnd::WaitFor(const std::string& name, uint32_t ts, size_t after, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Serve();
    for (size_t i = after; i < heard_.size(); ++i) {
      if (heard_[i].msg.name == name && (ts == 0 || (heard_[i].msg.cic & 31u) == ts)) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::string> TupFarEnd::HeardNames(uint32_t ts, size_t from) const {
  std::vector<std::string> out;
  for (size_t i = from; i < heard_.size(); ++i) {
    const TupMsg& m = heard_[i].msg;
    if (ts == 0) {
      out.push_back(m.name + "@" + std::to_string(m.cic & 31u));
    } else if ((m.cic & 31u) == ts) {
      out.push_back(m.name);
    }
  }
  return out;
}

void ScriptReleaseAndReset(TupFarEnd& far) {
  far.On("GRS", [](const TupMsg& h) {
    TupMsg gra{.name = "GRA", .range = h.range};
    gra.status.assign(h.range == 0 ? 0 : (h.range + 8u) / 8u, 0);
    return Reply(h, gra);
  });
  far.On("RSC", [](const TupMsg& h) { return Reply(h, {.name = "RLG"}); });
  far.On("CLF", [](const TupMsg& h) { return Reply(h, {.name = "RLG"}); });
}

void ScriptAnswer(TupFarEnd& far, const std::string& answer) {
  const auto call = [answer](const TupMsg& h) {
    TupFarEnd::Replies r = Reply(h, {.name = "ACM", .octet = 0x11});
    r.push_back(TupMsg{.name = answer, .cic = h.cic});
    return r;
  };
  far.On("IAM", call);
  far.On("IAI", call);
}

void ScriptRefuse(TupFarEnd& far, const std::string& backward) {
  const auto refuse = [backward](const TupMsg& h) { return Reply(h, {.name = backward}); };
  far.On("IAM", refuse);
  far.On("IAI", refuse);
}

void ScriptAskCaller(TupFarEnd& far, const std::string& answer) {
  const auto ask = [](const TupMsg& h) { return Reply(h, {.name = "GRQ", .octet = 0x03}); };
  far.On("IAM", ask);
  far.On("IAI", ask);
  far.On("GSM", [answer](const TupMsg& h) {
    TupFarEnd::Replies r = Reply(h, {.name = "ACM", .octet = 0x11});
    r.push_back(TupMsg{.name = answer, .cic = h.cic});
    return r;
  });
}

void ScriptAcknowledgeGroups(TupFarEnd& far) {
  const std::pair<const char*, const char*> acks[] = {{"MGB", "MBA"}, {"MGU", "MUA"}, {"HGB", "HBA"},
                                                      {"HGU", "HUA"}, {"SGB", "SBA"}, {"SGU", "SUA"}};
  for (const auto& [msg, ack] : acks) {
    const std::string name = ack;
    far.On(msg, [name](const TupMsg& h) { return Reply(h, {.name = name, .range = h.range, .status = h.status}); });
  }
}

}  // namespace vxqtest
