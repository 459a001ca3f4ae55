// tshark as the independent decoder of a capture: the fields of every
// packet, one row per packet, as "tshark -T fields" prints them.
#pragma once

#include <string>
#include <vector>

namespace vxqtest {

// Runs tshark -r pcap -T fields with one -e per field and each -o
// preference ("mtp3.standard:Chinese ITU"); rows of the fields' texts in
// order (an absent field is ""). ok is false when tshark failed.
std::vector<std::vector<std::string>> TsharkFields(const std::string& pcap, const std::vector<std::string>& fields,
                                                   const std::vector<std::string>& prefs, bool* ok);

// The same for the packets that match a display filter (all when empty),
// with decode-as settings ("udp.port==5090,sip") for ports tshark would not
// read as the protocol.
std::vector<std::vector<std::string>> TsharkFieldsOf(const std::string& pcap, const std::string& filter,
                                                     const std::vector<std::string>& fields,
                                                     const std::vector<std::string>& decodeAs,
                                                     const std::vector<std::string>& prefs, bool* ok);

// The numbers of the packets (from 1) that match a display filter.
std::vector<int> TsharkMatching(const std::string& pcap, const std::string& filter,
                                const std::vector<std::string>& prefs, bool* ok);

// The preference that makes tshark read 3-byte point codes.
inline const std::vector<std::string> kTsharkMtp3ChineseItu = {"mtp3.standard:Chinese ITU"};

}  // namespace vxqtest
