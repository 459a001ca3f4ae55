// Our SCCP module: a stand-in that the library drives as its MTP. It keeps
// every received message with whether its 16-byte header was right, counts
// the other calls, and hands out the outgoing messages a test scripted
// through the SccpStub* exports (the library never binds those). It shares
// only its contract header with the driver.
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "modules/contract/sccp_tcap_contract.h"

#define SCCP_API extern "C" __attribute__((visibility("default")))

namespace {

struct Received {
  std::vector<uint8_t> bytes;
  uint32_t total;
  int32_t headerOk;
};

struct Outgoing {
  std::vector<uint8_t> bytes;
  uint32_t total;  // what the module reports, which may differ from the bytes
};

std::mutex g_lock;
std::vector<Received> g_received;
std::deque<Outgoing> g_outgoing;
int32_t g_getReceivedCalls = 0;
int32_t g_pollCalls = 0;
int32_t g_setUpCalls = 0;

#ifndef SCCP_OMIT_SccpSaveReceivedMessage
bool HeaderFits(uint32_t total, const uint8_t* m) {
  if (total < SCCP_HEADER_SIZE) return false;
  static const uint8_t kHead[14] = {0x01, 0x8F, 0, 0, 0x22, 0x33, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t length = m[14] | (uint32_t(m[15]) << 8);
  return std::memcmp(m, kHead, sizeof kHead) == 0 && length == total - SCCP_HEADER_SIZE;
}
#endif

}  // namespace

#ifndef SCCP_OMIT_SccpSaveReceivedMessage
SCCP_API int32_t SccpSaveReceivedMessage(uint32_t total, const uint8_t* message) {
  std::lock_guard<std::mutex> guard(g_lock);
  Received r{{}, total, message != nullptr && HeaderFits(total, message) ? 1 : 0};
  if (message != nullptr) r.bytes.assign(message, message + total);
  g_received.push_back(std::move(r));
  return 1;
}
#endif

SCCP_API int32_t SccpGetReceivedMessage(uint32_t* length, uint8_t* buffer) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_getReceivedCalls;
  if (length != nullptr) *length = 0;
  if (buffer != nullptr) buffer[0] = 0;
  return 0;
}

SCCP_API int32_t MtpGetSccpMessage(uint32_t* length, uint8_t* buffer) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_pollCalls;
  if (g_outgoing.empty() || length == nullptr || buffer == nullptr) return 0;
  const Outgoing& o = g_outgoing.front();
  const size_t n = o.bytes.size() < SCCP_SEND_BUFFER_SIZE ? o.bytes.size() : SCCP_SEND_BUFFER_SIZE;
  std::memcpy(buffer, o.bytes.data(), n);
  *length = o.total;
  g_outgoing.pop_front();
  return 1;
}

SCCP_API int32_t SccpInit(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_setUpCalls;
  return 1;
}

SCCP_API int32_t SccpConfig(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_setUpCalls;
  return 1;
}

// ---- what a test scripts and reads ----

SCCP_API void SccpStubReset(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_received.clear();
  g_outgoing.clear();
  g_getReceivedCalls = g_pollCalls = g_setUpCalls = 0;
}

// One outgoing message (header and MSU, at most 274 bytes are handed out)
// with the total length the module will report for it.
SCCP_API void SccpStubQueueOutgoing(const uint8_t* bytes, uint32_t count, uint32_t reportedTotal) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_outgoing.push_back(Outgoing{std::vector<uint8_t>(bytes, bytes + count), reportedTotal});
}

SCCP_API int32_t SccpStubOutgoingLeft(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  return int32_t(g_outgoing.size());
}

SCCP_API int32_t SccpStubReceivedCount(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  return int32_t(g_received.size());
}

// Received message i: up to size bytes into buf; its total and header check.
// The bytes copied, -1 for no such message.
SCCP_API int32_t SccpStubReceivedAt(int32_t i, uint8_t* buf, uint32_t size, uint32_t* total, int32_t* headerOk) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (i < 0 || size_t(i) >= g_received.size()) return -1;
  const Received& r = g_received[size_t(i)];
  const size_t n = r.bytes.size() < size ? r.bytes.size() : size;
  if (n > 0) std::memcpy(buf, r.bytes.data(), n);
  if (total != nullptr) *total = r.total;
  if (headerOk != nullptr) *headerOk = r.headerOk;
  return int32_t(n);
}

// Calls of SccpGetReceivedMessage, MtpGetSccpMessage, SccpInit and SccpConfig.
SCCP_API int32_t SccpStubCalls(int32_t which) {
  std::lock_guard<std::mutex> guard(g_lock);
  switch (which) {
    case 0:
      return g_getReceivedCalls;
    case 1:
      return g_pollCalls;
    default:
      return g_setUpCalls;
  }
}
