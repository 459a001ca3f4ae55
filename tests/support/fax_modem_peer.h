// The far end of a simulated fax modem's line, built of spandsp's own
// modems and nothing of the simulator's: put on a channel's line with
// SimSetLinePeer, it hears what the channel sends (V.21 HDLC frames, the
// high-speed data of V.27 ter, V.29 and V.17, CED and CNG) and sends its
// own (frames, data, flags) back, one tick at a time.
//
// Its results are read between the ticks; a lock keeps the simulator's
// thread and the test's apart.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vxqtest {

// A modem code of AT+FTM / AT+FRM as the peer's modem: its kind (17, 29,
// 27), rate and training (short codes 73, 97, 12, 14: short once trained
// long at the rate; the peer follows the same rule as the board).
struct HsModem {
  int kind = 0;
  int rate = 0;
  bool asks_long = true;
};
bool HsModemOf(int code, HsModem* out);

struct PeerFrame {
  std::vector<uint8_t> bytes;  // as received, with the two FCS bytes
  bool ok = false;             // spandsp's FCS verdict
};

class FaxModemPeer {
 public:
  FaxModemPeer();
  ~FaxModemPeer();
  FaxModemPeer(const FaxModemPeer&) = delete;
  FaxModemPeer& operator=(const FaxModemPeer&) = delete;

  // SimSetLinePeer's function: user is the peer.
  static void Tick(void* user, const int16_t* line_out, int16_t* line_in, uint32_t samples);

  // ---- Listening to the channel ----
  // V.21 channel 2 frames (with their FCS), and whether flags were heard.
  void ListenV21();
  // The channel's high-speed data of the modem code, from its training on;
  // the peer's receiver trains long or short by the board's rule.
  void ListenHs(int code);
  // CED (2100 Hz) and CNG (1100 Hz), with the sample at which each began.
  void ListenTones();

  // ---- Sending to the channel ----
  // A V.21 burst: 1 s of flags, then the frames (FCS added), corrupting
  // the frame at index corrupt (-1 none); the carrier goes after the last.
  void SendV21(const std::vector<std::vector<uint8_t>>& frames, int corrupt = -1);
  // Flags only, for the given number of seconds.
  void SendV21Flags(double seconds);
  // High-speed data in the modem code's modulation and training.
  void SendHs(int code, const std::vector<uint8_t>& data);
  void SendSilence();

  // ---- Results ----
  std::vector<PeerFrame> Frames();
  bool V21FlagsHeard();
  std::vector<uint8_t> HsBytes();  // from training on, whole bytes, bit 0 first
  bool HsTrained();
  bool HsTrainedLong();           // the last training the receiver expected
  int64_t CedAt();                // sample of the first CED, -1 none
  int64_t CngAt();
  uint64_t Samples();             // samples the peer has heard
  bool Sending();                 // still sending what it was given

  struct State;  // spandsp's side, in the .cpp

 private:
  template <class Fn>
  auto Locked(Fn fn) {
    std::lock_guard<std::mutex> lk(mu_);
    return fn(*s_);
  }

  std::unique_ptr<State> s_;
  std::mutex mu_;
};

// Seeded pseudo-random bytes (the same for the same seed).
std::vector<uint8_t> SeededBytes(uint32_t seed, size_t n);
// DLE transparency both ways: 0x10 doubled, and back (ending at DLE ETX;
// *ended set when it was there).
std::vector<uint8_t> DleDouble(const std::vector<uint8_t>& data);
std::vector<uint8_t> DleUndo(const std::vector<uint8_t>& data, bool* ended = nullptr);
// Modem text for a failure message: CR, LF and other bytes as \r, \n, \xNN.
std::string Printable(const std::string& text);

}  // namespace vxqtest
