// An independent fax terminal at the far end of a channel's line:
// spandsp's complete T.30 terminal (fax_init) over audio, sharing nothing
// with the library. Put on a line with SimSetLinePeer (Tick is the peer
// function); it calls or answers, sends a TIFF or receives one, and
// reports its phase E code, its transfer statistics and a log of the
// frames it sent and received.
//
// Results are read between the ticks; a lock keeps the simulator's thread
// and the test's apart.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vxqtest {

// Modems the far end may use (spandsp's T30_SUPPORT_* values).
inline constexpr int kFarEndV27ter = 0x01;
inline constexpr int kFarEndV29 = 0x02;
inline constexpr int kFarEndV17 = 0x04;

struct FarEndOptions {
  bool calling = true;       // calls (CNG) and waits for the answer; else answers
  std::string ident = "FAR END";
  bool ecm = false;
  int modems = kFarEndV27ter | kFarEndV29 | kFarEndV17;
  std::string sendFile;      // a TIFF to send, or
  std::string receiveFile;   // where a received fax goes
};

struct FarEndStats {
  int bitRate = 0;
  bool ecm = false;
  int pagesSent = 0;
  int pagesReceived = 0;
  int badRows = 0;
  int ecmRetries = 0;
};

struct FarEndFrame {
  bool incoming = false;       // received from the channel
  std::vector<uint8_t> bytes;  // address, control, FCF, FIF (as spandsp holds them)
  // The FCF with the X bit masked off (0 when the frame is too short).
  uint8_t Fcf() const { return bytes.size() >= 3 ? uint8_t(bytes[2] & 0xFE) : 0; }
};

// FCFs as spandsp's frame log holds them (the bit order of the line: the
// X bit is the lowest).
inline constexpr uint8_t kLogDis = 0x80, kLogCsi = 0x40, kLogDcs = 0x82, kLogTsi = 0x42, kLogCfr = 0x84,
                         kLogFtt = 0x44, kLogMcf = 0x8C, kLogRtn = 0x4C, kLogPpr = 0xBC, kLogCtc = 0x12,
                         kLogCtr = 0xC4, kLogMps = 0x4E, kLogEop = 0x2E, kLogPps = 0xBE, kLogDcn = 0xFA,
                         kLogEor = 0xCE, kLogErr = 0x1C, kLogRr = 0x6E, kLogRnr = 0xEC;

// Its phase E code when a PPS names another page or partial page than it
// expects (T30_ERR_RX_ECMPHD).
inline constexpr int kFarEndEcmOutOfStep = 23;

class FaxFarEnd {
 public:
  explicit FaxFarEnd(const FarEndOptions& options);
  ~FaxFarEnd();
  FaxFarEnd(const FaxFarEnd&) = delete;
  FaxFarEnd& operator=(const FaxFarEnd&) = delete;

  // SimSetLinePeer's function: user is the far end.
  static void Tick(void* user, const int16_t* line_out, int16_t* line_in, uint32_t samples);

  bool Done();          // phase E reached
  int PhaseE();         // spandsp's completion code (T30_ERR_OK 0), -1 before the end
  FarEndStats Stats();  // t30_get_transfer_statistics
  std::vector<FarEndFrame> Frames();
  std::string RemoteIdent();  // the ident the channel sent (CSI / TSI)
  // How many frames of the FCF (frame-log form) went the given way.
  int Count(uint8_t fcf, bool incoming);
  // As the receiver: the next count answers to a partial page are RNR.
  void ReceiverNotReady(int count);

  struct State;  // spandsp's side, in the .cpp

 private:
  std::unique_ptr<State> s_;
  std::mutex mu_;
};

}  // namespace vxqtest
