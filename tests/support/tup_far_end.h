// A far-end TUP switch behind ss7srv: it reads every MSU the driver sends
// through the server (with the tests' own TUP codec), keeps what it heard
// and answers by a script of the national TUP procedures: a rule per
// received message name gives the messages it sends back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ss7srv_process.h"
#include "tests/support/tup_wire.h"

namespace vxqtest {

class TupFarEnd {
 public:
  using Replies = std::vector<TupMsg>;  // each with its CIC set
  using Rule = std::function<Replies(const TupMsg& heard)>;

  // label: the switch's messages towards the driver; localPcm: the PCM the
  // server hands them in on; wirePcm: the PCM number both ends put in CICs.
  TupFarEnd(Ss7SrvProcess& srv, TupLabel label, uint32_t localPcm, uint32_t wirePcm)
      : srv_(srv), label_(label), localPcm_(localPcm), wirePcm_(wirePcm) {}

  void On(const std::string& name, Rule rule) { rules_[name] = std::move(rule); }
  void Off(const std::string& name) { rules_.erase(name); }
  // A message of its own for a timeslot.
  bool Send(TupMsg m, uint32_t ts);
  bool Send(const TupMsg& m) { return Send(m, m.cic & 31u); }
  // Reads what arrived since the last look and answers it; false when an
  // MSU could not be read.
  bool Serve();
  // Serves until it has heard the message on the timeslot (0 any) after
  // the n-th message heard; false at the time-out.
  bool WaitFor(const std::string& name, uint32_t ts = 0, size_t after = 0, int timeoutMs = 20000);
  const std::vector<TupDecoded>& Heard() const { return heard_; }
  // Names heard on a timeslot (0: all, as "NAME@ts") from the n-th on.
  std::vector<std::string> HeardNames(uint32_t ts = 0, size_t from = 0) const;
  uint16_t Cic(uint32_t ts) const { return TupCic(wirePcm_, ts); }

 private:
  Ss7SrvProcess& srv_;
  TupLabel label_;
  uint32_t localPcm_, wirePcm_;
  std::map<std::string, Rule> rules_;
  std::vector<TupDecoded> heard_;
  size_t nextRx_ = 0;
};

// Scripts, from the switch's side of the procedures.
// Group reset and circuit reset answered: GRA (every circuit of the range
// unblocked) for GRS, RLG for RSC and for CLF.
void ScriptReleaseAndReset(TupFarEnd& far);
// An outgoing call from the driver completes: ACM (subscriber free,
// charge) and then the answer signal given.
void ScriptAnswer(TupFarEnd& far, const std::string& answer = "ANC");
// An outgoing call meets the backward message given instead of ACM.
void ScriptRefuse(TupFarEnd& far, const std::string& backward);
// An outgoing call is asked for its calling party (GRQ, category and
// calling line); the GSM is answered with ACM and the answer signal.
void ScriptAskCaller(TupFarEnd& far, const std::string& answer = "ANC");
// Group blocking and unblocking acknowledged, range and status echoed.
void ScriptAcknowledgeGroups(TupFarEnd& far);

}  // namespace vxqtest
