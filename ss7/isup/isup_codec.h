// ISUP messages in MSUs: every message a circuit or PCM sends is described
// in an IsupMsgDesc and laid out by SendIsupMsu behind the routing label of
// the PCM's destination, then queued with Ss7QueueMsu; received MSUs are
// checked against the message formats before their parameters are read,
// and every read stays inside the MSU.
//
// MSU layout (multi-octet values low octet first): 0 SIO, 1..3 DPC, 4..6
// OPC, 7 SLS (CIC & 15), 8..9 CIC, 10 message type, then the fixed part,
// one pointer per variable parameter, the optional-part pointer where the
// message has one, the variable parameters (length, data) and the optional
// ones (code, length, data) closed by a zero octet.
#pragma once

#include <cstdint>

#include "ss7/isup/isup_tables.h"

namespace vxq {

inline constexpr uint16_t kIsupHeadSize = 11;       // label, CIC and type
inline constexpr uint16_t kIsupMaxParamOctets = 263;
inline constexpr uint16_t kIsupMaxMsu = kIsupHeadSize + kIsupMaxParamOctets;  // 274

enum IsupMsgType : uint8_t {
  ISUP_IAM = 1,
  ISUP_SAM = 2,
  ISUP_INR = 3,
  ISUP_INF = 4,
  ISUP_ACM = 6,
  ISUP_CON = 7,
  ISUP_ANM = 9,
  ISUP_REL = 12,
  ISUP_SUS = 13,
  ISUP_RES = 14,
  ISUP_RLC = 16,
  ISUP_CCR = 17,
  ISUP_RSC = 18,
  ISUP_BLO = 19,
  ISUP_UBL = 20,
  ISUP_BLA = 21,
  ISUP_UBA = 22,
  ISUP_GRS = 23,
  ISUP_CGB = 24,
  ISUP_CGU = 25,
  ISUP_CGBA = 26,
  ISUP_CGUA = 27,
  ISUP_GRA = 41,
  ISUP_CQM = 42,
  ISUP_CQR = 43,
  ISUP_CPG = 44,
  ISUP_USR = 45,
};

// Parameter codes.
enum IsupParamCode : uint8_t {
  ISUP_P_ACCESS_TRANSPORT = 0x03,
  ISUP_P_OPTIONAL_FCI = 0x08,
  ISUP_P_CALLING_CATEGORY = 0x09,
  ISUP_P_CALLING_NUMBER = 0x0A,
  ISUP_P_REDIRECTING_NUMBER = 0x0B,
  ISUP_P_REDIRECTION_NUMBER = 0x0C,
  ISUP_P_BACKWARD_CALL_IND = 0x11,
  ISUP_P_REDIRECTION_INFO = 0x13,
  ISUP_P_USER_SERVICE_INFO = 0x1D,
  ISUP_P_USER_TO_USER = 0x20,
  ISUP_P_ORIGINAL_CALLED = 0x28,
  ISUP_P_LOCATION_NUMBER = 0x3F,
};

struct IsupParamEntry {
  uint8_t Code;
  uint8_t Length;
  uint8_t Data[250];
};

struct IsupMsgDesc {
  uint16_t Pcm;
  uint16_t Cic;
  uint8_t Type;
  uint8_t OptionalAllowed;
  uint8_t FixedCount;
  IsupParamEntry Fixed[5];
  uint8_t VariableCount;
  IsupParamEntry Variable[3];
  uint8_t OptionalCount;
  IsupParamEntry Optional[30];
};

// Lays the message out and queues it to the PCM's destination: 1, or 0
// for too many entries or octets, a PCM without CIC base yet, or a full
// queue.
uint32_t SendIsupMsu(const IsupMsgDesc& desc);
// The layout alone: the MSU length, 0 when the description does not fit.
uint16_t LayoutIsupMsu(const IsupMsgDesc& desc, uint8_t* msu);

// Builders: 1 queued, 0 not (LastErrCode 6 "Ss7 sending-MSU-buffer is
// full", or 8 for a digit without code).
uint32_t SendIam(IsupCicRecord* cic, const char* digits, uint32_t count);
uint32_t SendSam(IsupCicRecord* cic, const char* digits, uint32_t count);
uint32_t SendInr(IsupCicRecord* cic);
uint32_t SendInf(IsupCicRecord* cic, uint16_t requestIndicators);
uint32_t SendAcm(IsupCicRecord* cic);
uint32_t SendCon(IsupCicRecord* cic);
uint32_t SendAnm(IsupCicRecord* cic);
uint32_t SendRel(IsupCicRecord* cic, uint8_t cause);
uint32_t SendRlc(IsupCicRecord* cic);
uint32_t SendRsc(IsupCicRecord* cic);
uint32_t SendBlo(IsupCicRecord* cic);
uint32_t SendUbl(IsupCicRecord* cic);
uint32_t SendBla(IsupCicRecord* cic);
uint32_t SendUba(IsupCicRecord* cic);
uint32_t SendGrs(uint32_t pcm, uint16_t cic, uint8_t range);
uint32_t SendCgb(uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength, uint8_t type, uint8_t range);
uint32_t SendCgu(uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength, uint8_t type, uint8_t range);
uint32_t SendCgba(uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength, uint8_t type, uint8_t range);
uint32_t SendCgua(uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength, uint8_t type, uint8_t range);
uint32_t SendGra(uint32_t pcm, const uint8_t* status, uint8_t statusLength, uint16_t cic, uint8_t range);
// The answer to a CQM (checked by IsupCheckMsu); 0 also when the range
// starts past the PCM's last timeslot.
uint32_t SendCqr(uint32_t pcm, const uint8_t* cqm, uint16_t length);
uint32_t SendUsr(IsupCicRecord* cic, const uint8_t* data, uint8_t length);

// Application images (whole MSUs from the SIO octet): 1 good, -3 refused.
int32_t IsupCheckIamImage(const uint8_t* image, uint16_t length);
int32_t IsupCheckAcmImage(const uint8_t* image, uint16_t length);

// Received messages. IsupCheckMsu: 1 when every pointer, length and the
// optional part of a message of a known type stay inside the MSU (unknown
// types pass on their head alone).
uint32_t IsupCheckMsu(const uint8_t* msu, uint16_t length);
void IsupDecodeIam(IsupCicRecord* cic, const uint8_t* msu, uint16_t length);
void IsupDecodeSam(IsupCicRecord* cic, const uint8_t* msu, uint16_t length);
void IsupDecodeInf(IsupCicRecord* cic, const uint8_t* msu, uint16_t length);
// The REL's cause value, 0 when not a REL or the cause has under 2 octets.
uint8_t IsupGetRelCause(const uint8_t* msu, uint16_t length);
// The INR's two request indicator octets (first low), 0 when too short.
uint16_t IsupGetInrIndicators(const uint8_t* msu, uint16_t length);
// The timeslot of the PCM's circuit with that CIC, 255 none.
uint8_t IsupCicToTs(uint32_t pcm, uint16_t cic);
void IsupSaveRecvMsg(IsupCicRecord* cic, uint8_t type, const uint8_t* msu, uint16_t length);

// Where a received message's optional part starts (the octet of its first
// code), 0 when it has none or the message is not known.
uint16_t IsupOptionalPartStart(const uint8_t* msu, uint16_t length);
// The first optional parameter of that code: 1 with the offset and length
// of its data, 0 when there is none before the part or the MSU ends.
uint32_t IsupFindOptionalParam(const uint8_t* msu, uint16_t length, uint8_t code, uint16_t* dataAt,
                               uint8_t* dataLength);

}  // namespace vxq
