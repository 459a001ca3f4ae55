#include "tests/support/fax_far_end.h"

#include <algorithm>
#include <cstdlib>

// For the modems' log (VXQ_FAR_END_LOG) the state's members are reached.
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
extern "C" {
#include <spandsp.h>
}

namespace vxqtest {

static_assert(kFarEndV27ter == T30_SUPPORT_V27TER && kFarEndV29 == T30_SUPPORT_V29 && kFarEndV17 == T30_SUPPORT_V17);
static_assert(kLogDis == T30_DIS && kLogCsi == T30_CSI && kLogDcs == T30_DCS && kLogTsi == T30_TSI &&
              kLogCfr == T30_CFR && kLogFtt == T30_FTT && kLogMcf == T30_MCF && kLogRtn == T30_RTN &&
              kLogPpr == T30_PPR && kLogCtc == T30_CTC && kLogCtr == T30_CTR && kLogMps == T30_MPS &&
              kLogEop == T30_EOP && kLogPps == T30_PPS && kLogDcn == T30_DCN && kLogEor == T30_EOR &&
              kLogErr == T30_ERR && kLogRr == T30_RR && kLogRnr == T30_RNR);
static_assert(kFarEndEcmOutOfStep == T30_ERR_RX_ECMPHD);

struct FaxFarEnd::State {
  fax_state_t* fax = nullptr;
  t30_state_t* t30 = nullptr;
  int phaseE = -1;
  std::vector<FarEndFrame> frames;
  std::vector<int16_t> rx;
};

namespace {

void OnPhaseE(t30_state_t*, void* user, int code) { static_cast<FaxFarEnd::State*>(user)->phaseE = code; }

void OnFrame(t30_state_t*, void* user, int direction, const uint8_t msg[], int len) {
  FarEndFrame f;
  f.incoming = direction != 0;
  if (len > 0) f.bytes.assign(msg, msg + len);
  static_cast<FaxFarEnd::State*>(user)->frames.push_back(std::move(f));
}

}  // namespace

FaxFarEnd::FaxFarEnd(const FarEndOptions& o) : s_(new State) {
  State& s = *s_;
  s.fax = fax_init(nullptr, o.calling ? 1 : 0);
  s.t30 = fax_get_t30_state(s.fax);
  fax_set_transmit_on_idle(s.fax, 1);
  t30_set_tx_ident(s.t30, o.ident.c_str());
  t30_set_ecm_capability(s.t30, o.ecm ? 1 : 0);
  t30_set_supported_modems(s.t30, o.modems);
  t30_set_supported_compressions(s.t30, T30_SUPPORT_T4_1D_COMPRESSION);
  if (!o.sendFile.empty()) t30_set_tx_file(s.t30, o.sendFile.c_str(), -1, -1);
  if (!o.receiveFile.empty()) t30_set_rx_file(s.t30, o.receiveFile.c_str(), -1);
  t30_set_phase_e_handler(s.t30, OnPhaseE, &s);
  t30_set_real_time_frame_handler(s.t30, OnFrame, &s);
  // VXQ_FAR_END_LOG set: spandsp's T.30, modem and V.17 receiver logs on
  // stderr, for reading a failing exchange (training, counters, timers).
  if (std::getenv("VXQ_FAR_END_LOG") != nullptr) {
    const int level = SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_FLOW;
    span_log_set_level(fax_get_logging_state(s.fax), level);
    span_log_set_level(t30_get_logging_state(s.t30), level);
    span_log_set_level(&s.fax->modems.logging, level);
    span_log_set_level(v17_rx_get_logging_state(&s.fax->modems.fast_modems.v17_rx), level);
  }
}

FaxFarEnd::~FaxFarEnd() {
  if (s_->fax != nullptr) fax_free(s_->fax);
}

void FaxFarEnd::Tick(void* user, const int16_t* line_out, int16_t* line_in, uint32_t samples) {
  auto* p = static_cast<FaxFarEnd*>(user);
  std::lock_guard<std::mutex> lk(p->mu_);
  State& s = *p->s_;
  const int n = int(samples);
  s.rx.assign(line_out, line_out + n);
  fax_rx(s.fax, s.rx.data(), n);
  const int got = fax_tx(s.fax, line_in, n);
  std::fill(line_in + std::max(got, 0), line_in + n, int16_t(0));
}

bool FaxFarEnd::Done() {
  std::lock_guard<std::mutex> lk(mu_);
  return s_->phaseE >= 0;
}

int FaxFarEnd::PhaseE() {
  std::lock_guard<std::mutex> lk(mu_);
  return s_->phaseE;
}

FarEndStats FaxFarEnd::Stats() {
  std::lock_guard<std::mutex> lk(mu_);
  t30_stats_t t{};
  t30_get_transfer_statistics(s_->t30, &t);
  FarEndStats out;
  out.bitRate = t.bit_rate;
  out.ecm = t.error_correcting_mode != 0;
  out.pagesSent = t.pages_tx;
  out.pagesReceived = t.pages_rx;
  out.badRows = t.bad_rows;
  out.ecmRetries = t.error_correcting_mode_retries;
  return out;
}

std::vector<FarEndFrame> FaxFarEnd::Frames() {
  std::lock_guard<std::mutex> lk(mu_);
  return s_->frames;
}

std::string FaxFarEnd::RemoteIdent() {
  std::lock_guard<std::mutex> lk(mu_);
  const char* id = t30_get_rx_ident(s_->t30);
  return id != nullptr ? id : "";
}

int FaxFarEnd::Count(uint8_t fcf, bool incoming) {
  std::lock_guard<std::mutex> lk(mu_);
  return int(std::count_if(s_->frames.begin(), s_->frames.end(),
                           [&](const FarEndFrame& f) { return f.incoming == incoming && f.Fcf() == fcf; }));
}

void FaxFarEnd::ReceiverNotReady(int count) {
  std::lock_guard<std::mutex> lk(mu_);
  t30_set_receiver_not_ready(s_->t30, count);
}

}  // namespace vxqtest
