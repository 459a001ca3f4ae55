#include "tests/support/tshark_fields.h"

#include <sstream>

#include "tests/support/helper_process.h"

namespace vxqtest {

std::vector<std::vector<std::string>> TsharkFields(const std::string& pcap, const std::vector<std::string>& fields,
                                                   const std::vector<std::string>& prefs, bool* ok) {
  return TsharkFieldsOf(pcap, "", fields, {}, prefs, ok);
}

std::vector<std::vector<std::string>> TsharkFieldsOf(const std::string& pcap, const std::string& filter,
                                                     const std::vector<std::string>& fields,
                                                     const std::vector<std::string>& decodeAs,
                                                     const std::vector<std::string>& prefs, bool* ok) {
  std::vector<std::string> args = {"-n", "-r", pcap, "-T", "fields", "-E", "separator=|", "-E", "occurrence=f"};
  if (!filter.empty()) {
    args.push_back("-Y");
    args.push_back(filter);
  }
  for (const std::string& d : decodeAs) {
    args.push_back("-d");
    args.push_back(d);
  }
  for (const std::string& p : prefs) {
    args.push_back("-o");
    args.push_back(p);
  }
  for (const std::string& f : fields) {
    args.push_back("-e");
    args.push_back(f);
  }
  const HelperResult r = RunProgram("tshark", args, 60000);
  if (ok != nullptr) *ok = r.started && r.exit_code == 0;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    size_t start = 0;
    for (;;) {
      const size_t bar = line.find('|', start);
      row.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<int> TsharkMatching(const std::string& pcap, const std::string& filter,
                                const std::vector<std::string>& prefs, bool* ok) {
  std::vector<std::string> args = {"-n", "-r", pcap, "-Y", filter, "-T", "fields", "-e", "frame.number"};
  for (const std::string& p : prefs) {
    args.push_back("-o");
    args.push_back(p);
  }
  const HelperResult r = RunProgram("tshark", args, 60000);
  if (ok != nullptr) *ok = r.started && r.exit_code == 0;
  std::vector<int> numbers;
  std::istringstream in(r.out);
  for (int n = 0; in >> n;) numbers.push_back(n);
  return numbers;
}

}  // namespace vxqtest
