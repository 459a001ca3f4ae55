// SS1 channels at start-up, restart and close of a board.
#pragma once

#include <cstdint>

namespace vxq {

// At start-up (channel records built) and when a board is plugged in again:
// each channel's CAS/R2 capability and its signalling state from fresh.
void InitBoardSs1Blocks(uint32_t board);
// After a board restart: the channels of its SS1 links in synchronisation
// get E_PCM_SYNCOK.
void Ss1OnBoardRestart(uint32_t board);
// At close (-1: every usable board) and when one board stops: the release
// CAS on outgoing channels, with IsBlockSS1In the blocking CAS on incoming
// ones. Returns 1.
uint32_t Ss1CloseBoardChs(int32_t board);
// 1 when some link of the board signals SS1.
uint32_t BoardHasSs1Link(uint32_t board);

}  // namespace vxq
