// Our RTP engine (RFC 3550 with RFC 4733 telephone events), shared by the
// SIP stack module (its RTP functions) and the simulated IP board's DSP.
//
// Sessions are ids of 1 or more. Each has an unconnected UDP socket (so an
// ICMP "port unreachable" from the far end never turns into a socket error
// of the session), a send side (sequence numbers and one SSRC, telephone
// events paced 20 ms apart with three end packets and one timestamp per
// event) and a receive side: a buffer of the audio addressed by timestamp
// that the owner reads at its own pace (behind a jitter delay that grows
// when packets come late), and one report per telephone event however
// often its packets are repeated. One thread of the engine receives for
// every session and paces the events; the signals of a session are called
// on it, without any lock of the engine held. It reads a socket's packets
// a batch at a time, and while packets keep coming it serves every socket
// that has some in one pass every 2 ms rather than waking for each. Packets that cannot be read
// (short, another version, contributing sources or an extension past the
// end, events under 4 bytes) are dropped and counted.
#pragma once

#include <cstdint>

namespace rtp {

enum Signal { kTelephoneEvent = 0, kNetworkError, kTimestampJump, kPayloadChanged, kSignalCount };
// (session, value, socket error, user): the event (0..255) for telephone
// events, the payload type now received for a payload change, the socket
// error (in the numbering below) for a network error.
using SignalFn = void (*)(int32_t session, int32_t value, int32_t error, intptr_t user);

// Socket errors in the numbering the library ignores four of.
inline constexpr int32_t kWouldBlock = 10035;
inline constexpr int32_t kInProgress = 10036;
inline constexpr int32_t kAlready = 10037;
inline constexpr int32_t kMessageSize = 10040;
int32_t SocketErrorCode(int err);

// Session modes.
inline constexpr int32_t kReceiveOnly = 0;
inline constexpr int32_t kSendOnly = 1;
inline constexpr int32_t kSendReceive = 2;

struct Stats {
  uint64_t sessions = 0;  // open now
  uint64_t sent = 0;
  uint64_t received = 0;
  uint64_t dropped = 0;
  uint64_t events = 0;    // telephone events reported
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts the receive thread (again after Stop); 0, or -1.
  int32_t Start();
  // Stops the thread and destroys every session.
  void Stop();
  bool Running() const;

  int32_t NewSession(int32_t mode);
  int32_t Destroy(int32_t id);
  // Binds the session's socket: 0, or -1.
  int32_t SetLocal(int32_t id, const char* addr, int32_t port);
  int32_t SetRemote(int32_t id, const char* addr, int32_t port);
  int32_t SetPayload(int32_t id, int32_t payload);
  int32_t SetTelEventPayload(int32_t id, int32_t payload);
  int32_t SetJitter(int32_t id, int32_t ms);
  int32_t SetAdaptiveJitter(int32_t id, bool on);
  // One packet of the payload type (the session's when negative): the
  // bytes sent, or -1.
  int32_t Send(int32_t id, const uint8_t* data, int32_t length, uint32_t timestamp, int32_t payload = -1);
  // The audio of that timestamp (in the owner's count, starting where the
  // first packet arrived): the bytes copied; *more 1 when the packet read
  // from holds more than asked (the rest comes with the next read).
  int32_t Receive(int32_t id, uint8_t* data, int32_t length, uint32_t timestamp, int32_t* more);
  // Queues a telephone event of that character: 0, or -1.
  int32_t SendDtmf(int32_t id, int32_t digit, uint32_t timestamp, int32_t duration, int32_t payload);
  int32_t Connect(int32_t id, Signal signal, SignalFn fn, intptr_t user);
  int32_t Disconnect(int32_t id, Signal signal);
  // Closes the socket; the session stays (and can be bound again).
  int32_t PrepareClose(int32_t id);
  // A new send stream and an empty receive side.
  int32_t Reset(int32_t id);
  // The receive side starts again with the next packet.
  int32_t ReceiveReset(int32_t id);
  // The payload type the session receives now (-1 before any packet).
  int32_t ReceivedPayload(int32_t id);
  // The port the session's socket is bound to (0 none).
  int32_t LocalPort(int32_t id);
  // Telephone events still queued or being sent.
  bool DtmfPending(int32_t id);
  Stats GetStats() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace rtp
