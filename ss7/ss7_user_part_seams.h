// What the SS7 client hands to TUP, ISUP and SCCP: received MSUs, MTP3
// availability of a destination, the loss of the server and a board's
// start, and the bindings the server announces. TUP's are ss7/tup's; the
// stand-ins of ISUP and SCCP, not built yet, note each call in the
// seam-call log and do nothing else; the user parts' own files take their
// place (weak stand-ins).
#pragma once

#include <cstdint>
#include <vector>

namespace vxq {

struct TupPcmRecord;
struct IsupPcmRecord;

// TUP: every received TUP MSU (the PCM bits of its CIC hold the local PCM).
void TupDispatch(uint16_t length, uint8_t* msu, uint32_t pcm);
// The CIC with its PCM bits (5..11) set to the local PCM; the rest kept.
uint16_t SetCicPcm(uint16_t cic, uint32_t pcm);
void TupOnMtp3State(uint32_t dpcIndex, uint32_t usable);
// The TUP PCM records, in order, with the local PCM of each.
uint32_t TupPcmRecordCount();
TupPcmRecord* TupPcmRecordAt(uint32_t index);
uint32_t TupPcmRecordPcm(const TupPcmRecord* pcm);
// The PCM machine; a received group message comes with its length.
uint32_t OnTupPcmEvnt(uint16_t event, TupPcmRecord* pcm, const uint8_t* msu, uint16_t length = 0);
// A board stops: its TUP circuits learn it (hot-plug).
void TupOnBoardStop(uint32_t board);
// The SIO of the TUP message templates, from the server's network indicator.
void SetTupTemplateSio(uint8_t sio);

// ISUP (ss7/isup; IsupOnPcmEvnt is a stand-in there until the group machine comes).
void IsupOnMsu(uint16_t length, uint8_t* msu, uint32_t pcm);
void IsupOnMtp3State(uint32_t dpcIndex, uint32_t usable);
uint32_t IsupPcmRecordCount();
IsupPcmRecord* IsupPcmRecordAt(uint32_t index);
uint32_t IsupOnPcmEvnt(uint16_t event, IsupPcmRecord* pcm, const uint8_t* msu, uint16_t length);
// Server message 63 (already checked to hold its 6 bytes).
void OnRcvIsupCicBase(uint8_t server, const uint8_t* msg, uint16_t length);

// SCCP: a received MSU with SIO 0x83, to the SCCP module behind its header.
void SccpReceiveMsu(uint16_t length, const uint8_t* msu);

}  // namespace vxq
