// The SIP engine behind the module's slots: what the slots ask of a SIP
// stack, so that the stack underneath can be exchanged without touching the
// slot layer. The engine reports what happens as stack events
// (sip_events.h); each operation returns when the stack has taken it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "modules/contract/sip_contract.h"

namespace sipmod {

struct MessageData;

struct RegRequest {
  int32_t board = 0;
  std::string user, password, realm, identity, server;
  int32_t expires = 3600;
};

class SipEngine {
 public:
  virtual ~SipEngine() = default;
  // Binds LocalSipIp:LocalSipPort and starts the stack: 0, or
  // SIP_INIT_LOCAL_ADDRESS when the address or port cannot be used.
  virtual int32_t Start(const SipStackConfig& cfg) = 0;
  // Ends every transaction and stops the stack (bounded in time).
  virtual void Stop() = 0;
  // The port the stack's transport is bound to (0 before Start).
  virtual int32_t BoundPort() const = 0;

  // Registrations: a new one (its id into *rid), or with expires 0 the
  // unregistration of the one *rid names.
  virtual int32_t Register(const RegRequest& r, int32_t* rid) = 0;
  // Sends the registration again now: with the credentials when the last
  // answer was a challenge.
  virtual int32_t RegisterUpdate(int32_t rid, int32_t expires) = 0;

  // Call legs. An INVITE out of a dialog: its leg id into *cid.
  virtual int32_t Invite(const MessageData& msg, int32_t* cid) = 0;
  virtual int32_t SetAppHandle(int32_t cid, intptr_t handle) = 0;
  virtual int32_t GetAppHandle(int32_t cid, intptr_t* handle) = 0;
  // A response to a server transaction (msg null: without a body).
  virtual int32_t Respond(int32_t tid, int32_t status, const MessageData* msg) = 0;
  virtual int32_t Ack(int32_t did, const MessageData& msg) = 0;
  // CANCEL, BYE or a decline, as the leg's state needs.
  virtual int32_t Terminate(int32_t cid, int32_t did) = 0;
  // The library is done with the leg (flag 1: it ends the call too).
  virtual int32_t ReleaseLeg(int32_t cid, int32_t flag) = 0;
  // INFO, REFER, NOTIFY or OPTIONS in the dialog.
  virtual int32_t Request(int32_t did, const MessageData& msg) = 0;
  // Repeats the INVITE a 401 or 407 of the event answered, with a digest.
  virtual int32_t RetryWithCredentials(const SipStackEvent& ev) = 0;
  // A request outside any dialog: OPTIONS or SUBSCRIBE.
  virtual int32_t RequestOutOfDialog(const MessageData& msg) = 0;

  // The dialog's SDP as sent (local) or received (remote), empty when none.
  virtual std::string DialogSdp(int32_t did, bool local) = 0;
  // The board of the dialog's leg, -1 for an unknown dialog.
  virtual int32_t DialogBoard(int32_t did) = 0;
};

// The engine in use: the stack's own by default.
SipEngine& Engine();

}  // namespace sipmod
