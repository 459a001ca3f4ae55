// What start-up, the close and the board poll thread call of board hot-plug
// (board/hotplug_server.cpp, board/hotplug_machine.cpp) and of the IP
// board's DSP link (board/dsp_firmware.cpp); and what hot-plug needs of
// subsystems not built yet (board/hotplug_seams.cpp).
#pragma once

#include "signal/fsk_tx.h"

#include <cstdint>

#include "board/dsp_firmware.h"

namespace vxq {

struct ChannelRecord;

// 1 when the hot-plug server runs (or is not needed), 0 with the last error.
uint32_t InitSCMServer();
void CloseSCMServer();
// One step of the board's hot-plug machine; the board poll thread calls it
// for every configured board in every cycle.
void SCMOnTimer(uint32_t board);

// SS7 and TUP (subsystem 8, ss7/client): hands the board's SS7 links over
// before the board stops (Ss7OnBoardStop for a link whose timeslot 16 is not
// in use, else TupOnBoardStop when TUP runs); 1 when the SS7 server needs time.
uint32_t BoardSs7LinksStop(uint32_t board);
void Ss7OnBoardStart(uint32_t board);
void TupOnBoardStart(uint32_t board);  // ss7/tup
// PCM links (subsystem 7).
uint32_t BoardHasSs1Link(uint32_t board);  // some link of the board signals SS1
void StopBoardIsdnLinks(uint32_t board);  // e1/isdn/lapd_pump.cpp
void StartBoardIsdnLinks(uint32_t board);
void Ss1OnBoardRestart(uint32_t board);
// The stored tone, DTMF, detection and voice settings (FSK sending: signal/fsk_tx.h).
void RereadSignalCapabilities(ChannelRecord* ch);  // tone, DTMF, analyser, AGC, mixer, amplifier
void ReapplySignalSettings(ChannelRecord* ch);     // tones, analyser, DTMF times, barge-in
void ReapplyVoiceSettings(ChannelRecord* ch);      // volumes, stop characters, AGC, mixer, echo

}  // namespace vxq
