// ISUP messages written by hand from the ITU-T Q.763 message formats, as a
// far end would send them: never made by the library's builders, so tests
// can hold the library's decoders and builders against them. Each valid
// vector is checked by tshark in the tests before it is used.
//
// Every MSU carries SIO 0x85 and the label DPC 0x0A0B0C, OPC 0x010203.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxqtest {

using IsupBytes = std::vector<uint8_t>;

struct IsupVector {
  std::string name;
  IsupBytes msu;
  uint8_t type;
};

// SIO, label, SLS, CIC, message type, then the parameter octets as given.
IsupBytes IsupMsuOf(uint16_t cic, uint8_t type, const IsupBytes& params);
// BCD digits, first in the low nibble, an odd count's last high nibble 0.
IsupBytes BcdOf(const std::string& digits);
// A number parameter's value: odd/even and nature of address, the second
// indicator octet, then the BCD digits.
IsupBytes NumberOf(uint8_t nature, uint8_t second, const std::string& digits);

// An IAM with this called number and, when not empty, this calling number
// in its optional part (and an original called number when given).
IsupBytes IamVector(uint16_t cic, const std::string& called, const std::string& calling = "",
                    const std::string& originalCalled = "");
IsupBytes SamVector(uint16_t cic, const std::string& digits);
IsupBytes RelVector(uint16_t cic, uint8_t cause);
// An INF answering with the calling party number (low bits 11).
IsupBytes InfVector(uint16_t cic, const std::string& calling);
IsupBytes UsrVector(uint16_t cic, const IsupBytes& info);
IsupBytes CqmVector(uint16_t cic, uint8_t range);

// Well-formed messages of every kind a far end sends us.
std::vector<IsupVector> IsupValidVectors();
// Messages whose pointers, lengths or optional part leave the MSU.
std::vector<IsupVector> IsupHostileVectors();

// Writes the MSUs as a pcap of link type 141 (MTP3).
bool WriteMtp3Pcap(const std::string& path, const std::vector<IsupBytes>& msus);

}  // namespace vxqtest
