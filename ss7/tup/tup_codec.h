// TUP messages in MSUs: the heading codes (which are also the events of the
// circuit and PCM machines, below 256; their internal events are 256 and
// up), the four send templates, the builders of every message TUP sends,
// the readers of the messages whose fields it keeps, and the check that a
// received MSU holds every field it announces. All of it runs under Ss7Lock.
//
// MSU from its SIO: 0 SIO, 1..3 DPC, 4..6 OPC (low byte first), 7..8 CIC
// (low byte first), 9 heading (H0 in bits 0-3, H1 in 4-7), data from 10.
// Address digits are 4-bit codes, two to an octet, the first in the low
// nibble.
#pragma once

#include <cstdint>

#include "ss7/client/ss7_handler.h"

namespace vxq {

struct TupCicRecord;
struct TupPcmRecord;

inline constexpr uint16_t kTupMsuMax = 274;  // from the SIO
inline constexpr uint16_t kTupHeadingAt = 9;
inline constexpr uint8_t kTupGroupH0 = 8;        // circuit-group messages
inline constexpr uint32_t kTupRxNumberMax = 50;  // digits of the received called and first numbers
inline constexpr uint32_t kTupCallerIdTextMax = 254;

enum TupHeading : uint8_t {
  TUP_ANU = 0x06,
  TUP_IAM = 0x11,
  TUP_GSM = 0x12,
  TUP_GRQ = 0x13,
  TUP_ACM = 0x14,
  TUP_SEC = 0x15,
  TUP_ANC = 0x16,
  TUP_RLG = 0x17,
  TUP_MGB = 0x18,
  TUP_ACC = 0x1A,
  TUP_OPR = 0x1D,
  TUP_SLB = 0x1E,
  TUP_MAL = 0x1F,
  TUP_IAI = 0x21,
  TUP_CHG = 0x24,
  TUP_CGC = 0x25,
  TUP_ANN = 0x26,
  TUP_BLO = 0x27,
  TUP_MBA = 0x28,
  TUP_MPM = 0x2C,
  TUP_STB = 0x2E,
  TUP_SAM = 0x31,
  TUP_COT = 0x32,
  TUP_NNC = 0x35,
  TUP_CBK = 0x36,
  TUP_BLA = 0x37,
  TUP_MGU = 0x38,
  TUP_SAO = 0x41,
  TUP_CCF = 0x42,
  TUP_ADI = 0x45,
  TUP_CLF = 0x46,
  TUP_UBL = 0x47,
  TUP_MUA = 0x48,
  TUP_CFL = 0x55,
  TUP_RAN = 0x56,
  TUP_UBA = 0x57,
  TUP_HGB = 0x58,
  TUP_SSB = 0x65,
  TUP_FOT = 0x66,
  TUP_CCR = 0x67,
  TUP_HBA = 0x68,
  TUP_UNN = 0x75,
  TUP_CCL = 0x76,
  TUP_RSC = 0x77,
  TUP_HGU = 0x78,
  TUP_LOS = 0x85,
  TUP_HUA = 0x88,
  TUP_SST = 0x95,
  TUP_GRS = 0x98,
  TUP_ACB = 0xA5,
  TUP_GRA = 0xA8,
  TUP_DPN = 0xB5,
  TUP_SGB = 0xB8,
  TUP_SBA = 0xC8,
  TUP_SGU = 0xD8,
  TUP_SUA = 0xE8,
  TUP_EUM = 0xF5,
};

// Internal events of the machines (E_TUPPCM_SyncLos 287, E_TUPPCM_Sync 288
// and E_TUP_Ss7Lost 289 come with the SS7 client). Scoped: ISUP numbers its
// own internal events under some of the same names.
struct TupEv {
  enum : uint16_t {
    E_MTP3_Usable = 256,
    E_MTP3_Unavailable = 257,
    E_PCM_RcvGRA = 258,
    E_PCM_Rcv2GRS = 259,
    E_PCM_RcvMGB = 260,
    E_PCM_RcvMGU = 261,
    E_PCM_RcvHGB = 262,
    E_PCM_RcvHGU = 263,
    E_PCM_RcvSGB = 264,
    E_PCM_RcvSGU = 265,
    E_PCM_ClrLclBlckFlg = 266,
    E_APP_LocalPickup = 267,
    E_APP_LocalHangup = 268,
    E_APP_AutoDial = 269,
    E_APP_SearchIdleCh = 270,
    E_APP_AppendPhoNum = 271,
    E_APP_SetBckStpMsg = 272,
    E_APP_BlockCircuit = 273,
    E_APP_UnblockCircuit = 274,
    E_APP_BlockPcm = 275,
    E_APP_UnblockPcm = 276,
    E_APP_BlockRemoteCircuit = 277,
    E_APP_UnblockRemoteCircuit = 278,
    E_APP_RemotePcmBlock = 279,
    E_APP_RemotePcmUnblock = 282,
    E_TIMER = 285,
    E_ErrorSendMsu = 286,
    E_APP_SetTxCallerId = 290,
  };
};

// The event's name for the TUP log ("IAM", "E_TIMER"); "undefined E=%d"
// for codes without one. Returns text (32 bytes).
const char* TupEventName(uint16_t event, char* text);

// ---- sending ----
// The templates with SIO 0x84 and CIC 0.
void TupPrepareTemplates();
// The SIO of all four templates (network indicator << 4 | 4).
void SetTupTemplateSio(uint8_t sio);
uint8_t TupTemplateSio();
// Queues an MSU whose CIC holds the local PCM: the PCM's CicPcm goes in its
// place and the destination's point codes into the label. Ss7QueueMsu's
// result; 0 with code 6 when the server has not bound the PCM.
uint32_t TupSendMsu(uint16_t length, uint8_t* msu);

// Builders: nonzero when queued. Digits are characters of the address-signal
// table; a character without code fails with code 8 before anything is sent.
uint32_t SendTupIam(TupCicRecord* cic, const char* digits, uint32_t count);
uint32_t SendTupSam(TupCicRecord* cic, const char* digits, uint32_t count);
uint32_t SendTupGsm(TupCicRecord* cic, uint8_t request);
// These take the CIC to send (the circuit may be null).
uint32_t SendTupGrq(TupCicRecord* cic, uint16_t cicWord, uint8_t request);
uint32_t SendTupAcm(TupCicRecord* cic, uint16_t cicWord, uint8_t indicators);
uint32_t SendTupSimpleMsg(TupCicRecord* cic, uint16_t cicWord, uint8_t heading);
uint32_t SendTupEum(uint16_t cicWord, const uint8_t five[5]);
// A group message on the local PCM: range mode's status is two bytes (null: none).
uint32_t SendTupGroupMsg(uint32_t pcm, uint8_t heading, uint32_t firstTs, uint8_t range, const uint8_t* status);
// A group message for one run of circuits: every timeslot of the range flagged.
uint32_t SendTupGroupRun(uint32_t pcm, uint8_t heading, uint32_t firstTs, uint8_t range);
// The answer to a received GRS: the range's timeslots that are no circuits flagged.
uint32_t SendTupGra(const TupPcmRecord* pcm, const uint8_t* grs, uint16_t length);
// MBA, MUA, HBA, HUA, SBA or SUA: the received first timeslot, range and status.
uint32_t SendTupGroupAck(uint8_t heading, const TupPcmRecord* pcm, const uint8_t* msu, uint16_t length);

// ---- receiving ----
// 1 when the MSU holds every field its heading and indicators announce.
bool TupMsuWellFormed(const uint8_t* msu, uint16_t length);
// Status bytes a group message of range r carries.
inline uint32_t TupStatusBytes(uint8_t range) { return range == 0 ? 0u : (uint32_t(range) + 8u) / 8u; }
// Timeslot ts is flagged in the status of a received group message.
bool TupRangeStatusBit(const uint8_t* msu, uint16_t length, uint32_t ts);

// Readers into the circuit and its call block: 1, or 0 (with a trace and
// nothing changed) for a message that does not hold its fields.
uint32_t TupOnRcvIam(TupCicRecord* cic, const uint8_t* msu, uint16_t length);
uint32_t TupOnRcvSam(TupCicRecord* cic, const uint8_t* msu, uint16_t length);
uint32_t TupOnRcvSao(TupCicRecord* cic, const uint8_t* msu, uint16_t length);
uint32_t TupOnRcvGsm(TupCicRecord* cic, const uint8_t* msu, uint16_t length);

}  // namespace vxq
