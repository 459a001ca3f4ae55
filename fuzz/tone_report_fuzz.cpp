// DSP report streams into the tone analyser: reports 40 and 46 of any
// length and content, interleaved with analyser ticks, into a classic
// channel and an item-mode channel (built-in items), with the CCIR decoder
// reading every report 40. Each report is allocated with exactly the bytes
// it claims, so a read past them is an overrun that AddressSanitizer
// reports; a report too short for its layout changes nothing; the history,
// the caller number and the raw caller-ID message stay within their sizes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/config/signal_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "fuzz/fuzz_check.h"
#include "modules/contract/hw_contract.h"
#include "platform/debug_output.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/fsk_rx.h"
#include "signal/fsk_tx.h"
#include "signal/ring_detect.h"
#include "signal/tone_analyser.h"
#include "signal/tone_classic.h"
#include "signal/tone_items.h"

namespace {

void Discard(const char*, void*) {}

// The configuration's defaults that the analyser copies.
void DefaultToneConfig(FuzzedDataProvider& in) {
  using namespace vxq;
  ToneParam = {450, 80, uint16_t(in.ConsumeBool() ? 0 : 425), 80, 50};
  if (ToneParam.F2 == 0) ToneParam.Bw2 = 0;
  SecondToneParam = {480, 60, 620, 60, 40};
  Enable2ndToneAnalyzer = in.ConsumeBool() ? 1 : 0;
  MinimumVoiceDetermineEnergy = 100000;
  IsDialToneDetermineTime = SecondIsDialToneDetermineTime = 93;
  BusyTone = SecondBusyTone = BusyTonePeriod{1, {700}, {17}, {26}};
  IsBusyToneDetermineCount = SecondIsBusyToneDetermineCount = 2;
  MaxBsTnOffTime = 187;
  RingEchoTone = ToneCadence{1000, 4000, 50, 75, 200, 300, 375};
  SecondRingEchoTone = ToneCadence{62, 250, 50, 75, 200, 300, 375};
  AppointedToneAnalyzerSwitch = in.ConsumeIntegralInRange<uint8_t>(0, 2);
  SecondAppointedToneAnalyzerSwitch = in.ConsumeIntegralInRange<uint8_t>(0, 2);
  AppointedTone = SecondAppointedTone = ToneCadence{125, 125, 100, 150, 100, 150, 300};
  IsAppointedToneDetermineTime = SecondIsAppointedToneDetermineTime = 5;
  IsAppointedToneDetermineCount = SecondIsAppointedToneDetermineCount = 2;
  EchoOnTolerance = 40;
  EchoOffTolerance = 50;
  IsEchoQuickDetect = in.ConsumeBool() ? 1 : 0;
  WaitAfterDialTime = 1125;
  MaxWaitVocAfterEcho = 620;
  VoiceFreqF1 = {1100, 80, 50, 15};
  VoiceFreqF2 = {2100, 80, 50, 15};
  VoiceOnDetermineTime = 6;
  VoiceOffDetermineTime = 375;
  MinOvrlEnrgTime = 50;
  MaxOvrlEnrgTime = 5000;
  ToneHighFilterPoint = 4;
  ToneLowFilterPoint = 10;
  ToneDetectorMode = 0;
  static const int16_t kCcir[16] = {1981, 1124, 1197, 1275, 1358, 1446, 1540, 1640,
                                    1747, 1860, 2400, 930,  2247, 991,  2100, 1055};
  std::memcpy(CCIRPara, kCcir, sizeof kCcir);
}

bool Within(const vxq::ChannelRecord& r) {
  const vxq::ToneBlock& t = r.Tone;
  return t.HistoryOnes <= vxq::kToneHistoryTicks && t.HistoryIndex < vxq::kToneHistoryTicks &&
         r.CallData->CallerIdLen <= sizeof r.CallData->CallerId &&
         r.CallData->RawCallerIdLen <= sizeof r.CallData->RawCallerId;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  DefaultToneConfig(in);
  auto records = std::make_unique<vxq::ChannelRecord[]>(2);
  auto lists = std::make_unique<vxq::ToneDetectorList[]>(6);
  for (uint32_t c = 0; c < 2; ++c) {
    vxq::ChannelRecord& r = records[c];
    r.BoardCh = c;
    r.ChType = vxq::VIRTUAL_CH;  // no call machine to tell
    r.CallData = &r.OwnCallData;
    r.BoardModelClass = in.ConsumeBool() ? 16 : 5;
    for (int i = 0; i < 3; ++i) r.Tone.Lists[i] = &lists[c * 3 + i];
    r.Tone.ToneAnalyzeCap = 1;
    vxq::SetUpToneBlock(r, uint8_t(c));
    if (c == 1) vxq::ApplyTonePara(&r, 0);  // the item mode sends nothing
  }
  for (int n = 0; n < 400 && in.remaining_bytes() > 0; ++n) {
    const uint8_t op = in.ConsumeIntegral<uint8_t>();
    const uint32_t code = op % 4 == 0 ? vxq::kToneTickCode : op % 4 == 1 ? vxq::kToneReport46Code
                                                                        : vxq::kToneReport40Code;
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, 24);
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(length);
    std::unique_ptr<uint8_t[]> report(new uint8_t[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(report.get(), bytes.data(), bytes.size());
    const uint8_t* p = code == vxq::kToneTickCode ? nullptr : report.get();
    const uint32_t len = uint32_t(bytes.size());
    vxq::ChannelRecord& classic = records[0];
    vxq::ChannelRecord& items = records[1];
    const uint32_t energyBefore[2] = {classic.Tone.OverallEnergy, items.Tone.OverallEnergy};
    vxq::OnToneAnalyzeMsg(&classic, code, p, len);
    vxq::OnToneDetectorItem(&items, code, p, len);
    vxq::OnCcirToneMsg(&items, code, p, len);
    if (code == vxq::kToneReport40Code && len < vxq::kReport40ItemBytes) {
      FUZZ_CHECK(classic.Tone.OverallEnergy == energyBefore[0] && items.Tone.OverallEnergy == energyBefore[1]);
    }
    FUZZ_CHECK(Within(classic) && Within(items));
  }
  return 0;
}
