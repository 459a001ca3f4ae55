// The tests' own TUP codec: builds every TUP MSU a test sends towards the
// driver and reads every one the driver sends, written from the national
// TUP tables (heading codes H0/H1, field widths, bits sent least
// significant first) and sharing nothing with the library. Tests and the
// far-end switch of the call tests use it.
//
// Address signals are written as one character per 4-bit code: '0'..'9'
// for the digits and 'a'..'f' for codes 10..15 ('f' is end of pulsing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxqtest {

struct TupNumber {
  bool present = false;
  uint8_t nature = 0;  // nature-of-address indicator, 4 bits
  std::string digits{};
};

struct TupMsg {
  std::string name{};  // mnemonic: "IAM", "GRA", ...
  uint16_t cic = 0;    // bits 0-4 timeslot, 5-11 PCM (bits 12-15 ride along)
  // IAM, IAI: calling party's category, message indicators (12 bits), address.
  uint8_t category = 0;
  uint16_t indicators = 0;
  std::string address{};  // also SAM's digits and SAO's one signal
  // IAI: the first indicator octet and the fields it announces; GSM fills
  // calling and original from its response indicators.
  uint8_t firstIndicators = 0;
  TupNumber additionalCalling{};  // first indicator bit C (4)
  TupNumber calling{};            // bit E (16): calling line identity
  TupNumber original{};           // bit F (32): original called address
  // GSM response, GRQ request and ACM indicator octets.
  uint8_t octet = 0;
  bool hasCategory = false;  // GSM
  // Circuit-group messages: range and status field.
  uint8_t range = 0;
  std::vector<uint8_t> status{};
  // Anything after the fields the message defines (EUM's data).
  std::vector<uint8_t> rest{};
};

struct TupLabel {
  uint8_t ni = 8;  // network indicator, the SIO's high nibble
  uint32_t dpc = 0, opc = 0;
};

// The whole MSU from its SIO.
std::vector<uint8_t> TupEncode(const TupLabel& label, const TupMsg& msg);

struct TupDecoded {
  bool ok = false;
  std::string error;  // why not, when not
  TupLabel label;
  TupMsg msg;
};
// Reads an MSU; a message that is short, longer than its fields or of an
// unknown heading is not ok.
TupDecoded TupDecode(const std::vector<uint8_t>& msu);

// The heading octet of a mnemonic (0 for none) and back ("" for none).
uint8_t TupHeadingOf(const std::string& name);
std::string TupNameOf(uint8_t heading);

// CIC of a PCM number and timeslot.
inline uint16_t TupCic(uint32_t pcm, uint32_t ts) { return uint16_t(((pcm & 0x7F) << 5) | (ts & 0x1F)); }

}  // namespace vxqtest
