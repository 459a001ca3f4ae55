// A configuration with simulated E1 boards in every signalling mode, for
// the tests of the PCM links and of the signalling that runs on them.
//
//   board  model     links (local PCM)      mode                     channels  application channels
//   0      VXQ-E1-2  0 (PCM 0), 1 (PCM 1)   1 SS1                    SS1_CH    0..59
//   1      VXQ-E1-2  0 (PCM 2), 1 (PCM 3)   7 SS7: PCM 2 ISUP with   ISUP_CH,  60..119
//                                           its signalling link on   TUP_CH
//                                           timeslot 16, PCM 3 TUP
//   2      VXQ-E1-2  0 (PCM 4), 1 (PCM 5)   0 ISDN user side         ISDN_USER 120..179
//   3      VXQ-E1-2  0 (PCM 6), 1 (PCM 7)   2 ISDN network side      ISDN_NET  180..239
//   -      -         PCM 8                  SS7 without a board      -         -
//
// Board 0's two links are wired to each other on the simulator's line
// cross-connect: timeslot t of PCM 0 meets timeslot t of PCM 1, so SS1
// channel c (0..29) talks to channel c + 30.
//
// [ISDN] gives the user links 0 and 1 to PCMs 4 and 5 and the network links
// 2 and 3 to PCMs 6 and 7, and the simulator cross-connects their D
// channels: board 2 link L talks to board 3 link L, so the driver's user
// side meets its own network side.
//
// Every link has the simulator's default timeslot map: 30 channels from 30 x
// link on timeslots 1..15 and 17..31, so board channel c of board b is
// application channel 60 b + c, on link c / 30. Board 0 opens the clock.
// Each link's receiver mode and auto-call words are distinct, so a test can
// tell them apart: receiver mode 0x100 + 0x10 PCM + 2 and auto-call words
// (0xA000 + PCM, 0xB000 + PCM).
//
// PCMs 3 and 8 are TUP's (every SS7 PCM that [SS7] does not give ISUP);
// TUP starts from the [TUP] section at the end, which takes fixed-length
// called numbers of 8 digits. A test that brings its own [TUP] in
// extraSections is read instead: only the first section of a name counts.
#pragma once

#include <string>

#include "tests/support/sim_driver_fixture.h"

namespace vxqtest {

inline constexpr int32_t kE1Boards = 4;
inline constexpr int32_t kE1ChannelsPerBoard = 60;
inline constexpr int32_t kE1ChannelsPerLink = 30;
inline constexpr int32_t kSs1Pcm0 = 0, kSs1Pcm1 = 1;
inline constexpr int32_t kIsupPcm = 2;  // SS7, carries the signalling link (timeslot-16 use 0)
inline constexpr int32_t kTupPcm = 3;   // SS7, timeslot 16 unused (timeslot-16 use 1)
inline constexpr int32_t kIsdnUserPcm0 = 4, kIsdnUserPcm1 = 5;
inline constexpr int32_t kIsdnNetPcm0 = 6, kIsdnNetPcm1 = 7;
inline constexpr int32_t kBoardlessSs7Pcm = 8;
inline constexpr int32_t kE1TotalPcm = 9;
inline constexpr int32_t kIsdnUserBoard = 2, kIsdnNetBoard = 3;

// The [ISDN] section of the fixture; extraKeys go at its end.
inline std::string E1FixtureIsdnSection(const std::string& extraKeys = "") {
  return "\n[ISDN]\nUseISDNMode=2\nTotalUserLinker=2\nUserPcmLink[0]=LocalPCM[4]\nUserPcmLink[1]=LocalPCM[5]\n"
         "TotalNetLinker=2\nNetPcmLink[0]=LocalPCM[6]\nNetPcmLink[1]=LocalPCM[7]\n" +
         extraKeys;
}
inline constexpr char kE1FixtureTupSection[] = "\n[TUP]\nDefaultRcvPhoNumLen=8\n";

inline uint32_t E1FixtureRcvrMode(int32_t pcm) { return 0x100u + 0x10u * uint32_t(pcm) + 2u; }
inline uint32_t E1FixtureAutoCall1(int32_t pcm) { return 0xA000u + uint32_t(pcm); }
inline uint32_t E1FixtureAutoCall2(int32_t pcm) { return 0xB000u + uint32_t(pcm); }

// The [HwSimBoard=n] keys of one two-link board in one mode and channel type.
inline std::string E1FixtureSimBoard(int32_t board, int32_t mode, int32_t chType) {
  std::string s = "\n[HwSimBoard=" + std::to_string(board) + "]\nPreset=E1\nPcmLinks=2\nPcmSSxMode=" +
                  std::to_string(mode) + "\nChType=" + std::to_string(chType) + "\n";
  for (int32_t link = 0; link < 2; ++link) {
    const int32_t pcm = 2 * board + link;
    const std::string l = "[" + std::to_string(link) + "]";
    s += "PcmRcvrMode" + l + "=" + std::to_string(E1FixtureRcvrMode(pcm)) + "\nPcmAutoCall" + l + "=" +
         std::to_string(E1FixtureAutoCall1(pcm)) + "," + std::to_string(E1FixtureAutoCall2(pcm)) + "\n";
  }
  return s;
}

// extraSystem goes into [SystemConfig], extraSections after everything else;
// isdn replaces the [ISDN] section.
inline SimConfig E1FixtureConfig(const std::string& extraSystem = "", const std::string& extraSections = "",
                                 const std::string& isdn = E1FixtureIsdnSection()) {
  constexpr int32_t kModes[kE1Boards] = {1, 7, 0, 2};
  std::string boards;
  for (int32_t b = 0; b < kE1Boards; ++b) {
    const std::string mode = std::to_string(kModes[b]);
    boards += "[BoardId=" + std::to_string(b) + "]\nBoardModel=VXQ-E1-2\nPcmNumber=2\nPcmSSx[0]=" + mode +
              "\nPcmSSx[1]=" + mode + "\n\n";
  }
  boards += "[AppChToBoardChTable]\nTotalAppCh=240\n";
  for (int32_t b = 0; b < kE1Boards; ++b) {
    boards += "AppCh[" + std::to_string(b * kE1ChannelsPerBoard) + "]=" + std::to_string(b) + ",0..59\n";
  }
  boards += "\n[PcmInfo]\nTotalPcm=9\n";
  for (int32_t pcm = 0; pcm < 8; ++pcm) {
    boards += "Pcm[" + std::to_string(pcm) + "]=" + std::to_string(pcm / 2) + "," + std::to_string(pcm % 2) + "\n";
  }
  boards += "Pcm[8]=-1,0\n";
  boards += E1FixtureSimBoard(0, 1, 4);   // SS1_CH
  boards += "PcmLinePeer[0]=0,1\nPcmLinePeer[1]=0,0\n";
  boards += E1FixtureSimBoard(1, 7, 11);  // ISUP_CH; link 1 TUP below
  boards += "PcmTs16UseMode[1]=1\nPcmChType[1]=6\n";
  boards += E1FixtureSimBoard(2, 0, 7);  // ISDN_USER_CH
  boards += "PcmLapdPeer[0]=3,0\nPcmLapdPeer[1]=3,1\n";
  boards += E1FixtureSimBoard(3, 2, 8);  // ISDN_NET_CH
  boards += "PcmLapdPeer[0]=2,0\nPcmLapdPeer[1]=2,1\n";
  return SimConfig{.totalBoards = kE1Boards,
                   .clock = 0,
                   .system = extraSystem,
                   .boards = boards + isdn + extraSections + kE1FixtureTupSection};
}

}  // namespace vxqtest
