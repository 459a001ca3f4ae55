// The tables of the ISUP and TUP monitors' tests, set up by hand: link
// PCMs 0 and 1 (one link trunk, the two directions of link set 0), circuit
// trunk 1 on PCMs 2 and 3 (E1, signalling timeslot 16, no board) on both
// of the set's lists as CIC-PCM 1, 31 slots with their two channels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/spy_tables.h"

namespace vxqtest {

inline constexpr uint16_t kSs7SpyTestCicPcm = 1;

class Ss7SpyCircuitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTotal_ = vxq::TotalPcm;
    vxq::TotalPcm = 4;
    for (int p = 0; p < 4; ++p) {
      saved_[p] = vxq::PcmLinkTable[p];
      vxq::PcmLinkTable[p].Board = -1;
      vxq::PcmLinkTable[p].SpyPcm = uint16_t(p / 2);
      vxq::PcmLinkTable[p].SpyDirection = uint8_t(p % 2);
      vxq::PcmLinkTable[p].PcmMaxCh = 30;
      vxq::PcmLinkTable[p].Ss7SignalingTs = 16;
    }
    table_[0].Kind = vxq::SPY_SS7_LINK;
    table_[1].Kind = vxq::SPY_SS7_CIRCUITS;
    for (int t = 0; t < 2; ++t) {
      table_[t].Dir[0].Pcm = uint8_t(2 * t);
      table_[t].Dir[1].Pcm = uint8_t(2 * t + 1);
    }
    channels_ = std::make_unique<vxq::ChannelRecord[]>(2 * vxq::kSpySlots);
    for (int i = 0; i < vxq::kSpySlots; ++i) {
      vxq::SpyTimeslotRecord& s = table_[1].Slots[i];
      s.Kind = vxq::SPY_SS7_CIRCUITS;
      s.Ch0 = &channels_[i];
      s.Ch1 = &channels_[vxq::kSpySlots + i];
      s.ActiveCh = s.Ch0;
      for (vxq::ChannelRecord* ch : {s.Ch0, s.Ch1}) {
        ch->RxDtmf.RcvOnIdle = 1;  // no board to switch DTMF reception on
        ch->SpyPcm = 1;
        ch->SpyTimeslot = i;
      }
    }
    vxq::SpyPcmTable = table_;
    vxq::TotalSpyPcm = 2;
    set_ = vxq::SpyLinkSetRecord{};
    set_.LinkPcmCount = 1;
    set_.LinkPcm[0] = &table_[0];
    set_.IsupCount = set_.TupCount = 1;
    set_.IsupCicPcm[0] = set_.TupCicPcm[0] = kSs7SpyTestCicPcm;
    set_.IsupSpyPcm[0] = set_.TupSpyPcm[0] = 1;
    vxq::SpyLinkSetTable = &set_;
    vxq::TotalSpyLinkSet = 1;
  }
  void TearDown() override {
    vxq::SpyPcmTable = nullptr;
    vxq::TotalSpyPcm = 0;
    vxq::SpyLinkSetTable = nullptr;
    vxq::TotalSpyLinkSet = 0;
    vxq::CicMapTable = nullptr;
    vxq::TotalCicMap = 0;
    for (int p = 0; p < 4; ++p) vxq::PcmLinkTable[p] = saved_[p];
    vxq::TotalPcm = savedTotal_;
  }

  vxq::SpyTimeslotRecord& Slot(int i) { return table_[1].Slots[i]; }
  static uint16_t State(const vxq::ChannelRecord* ch) { return vxq::LoadShared(ch->OwnCallData.ChState); }
  std::vector<uint16_t> States(int slot) { return {State(Slot(slot).Ch0), State(Slot(slot).Ch1)}; }
  static std::string Called(const vxq::ChannelRecord* ch) {
    return std::string(ch->OwnCallData.RxPhoNum, size_t(ch->OwnCallData.RxPhoNumLen));
  }
  static std::string Calling(const vxq::ChannelRecord* ch) {
    return std::string(ch->OwnCallData.CallerId, ch->OwnCallData.CallerIdLen);
  }
  static std::string Redirected(const vxq::ChannelRecord* ch) {
    return std::string(ch->OwnCallData.FirstPhoNum, ch->OwnCallData.FirstPhoNumLen);
  }
  void SetAll(uint16_t state) {
    for (int i = 0; i < vxq::kSpySlots; ++i) {
      for (vxq::ChannelRecord* ch : {Slot(i).Ch0, Slot(i).Ch1}) vxq::StoreShared(ch->OwnCallData.ChState, state);
    }
  }

  vxq::SpyPcmRecord table_[2];
  vxq::SpyLinkSetRecord set_;
  std::unique_ptr<vxq::ChannelRecord[]> channels_;
  vxq::PcmLinkRecord saved_[4];
  int32_t savedTotal_ = 0;
};

}  // namespace vxqtest
