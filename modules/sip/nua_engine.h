// The SIP engine over the stack's user-agent layer (nua): what its parts
// share (nua_engine.cpp: the stack's thread, registrations and the events
// of the stack; nua_calls.cpp: call legs, dialogs and their requests).
// Every member below is used on the stack's thread only, except where said.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sofia-sip/nua.h>
#include <sofia-sip/sip.h>

#include "modules/sip/sip_engine.h"
#include "modules/sip/sip_message.h"

namespace sipmod {

// What a stack handle belongs to (the handle's magic).
struct HandleCtx {
  enum Kind { kRegistration, kCall, kOutOfDialog } kind = kRegistration;
  int32_t id = 0;
};

struct Registration {
  HandleCtx ctx;
  nua_handle_t* nh = nullptr;
  RegRequest req;
  int lastStatus = 0;
  std::string challengeRealm;
  bool credentialsGiven = false;  // the stack holds the credentials of req
  bool resendOnNoMatch = false;   // the same credentials given again
  std::string registrar;          // the request URI
  std::string callId;             // of the registration's REGISTERs
  uint32_t cseq = 0;              // of the last one answered
  std::string challenge;          // of the last 401/407, as for a leg
  bool proxyChallenge = false;
};

// The Authorization (or Proxy-Authorization) value answering a digest
// challenge (its parameters one a line, as ChallengeParams gives them) for
// the request; empty when the challenge is not one.
std::string DigestCredentials(const std::string& challenge, const std::string& user, const std::string& password,
                              const char* method, const std::string& requestUri);
std::string ChallengeParams(const sip_t* sip, int status);
// One parameter of such a challenge, unquoted; empty when absent.
std::string ChallengeParam(const std::string& challenge, const char* name);

// One call leg: one handle with its INVITE dialog.
struct Leg {
  HandleCtx ctx;
  int32_t cid = 0, did = 0;
  nua_handle_t* nh = nullptr;
  int32_t board = 0;
  bool outgoing = false;
  intptr_t appHandle = 0;
  bool inviteHadSdp = false;
  std::string to, from, inviteSdp, contact;  // of an outgoing INVITE, for its repetition
  std::string localSdp, remoteSdp;
  bool answered = false;     // a 2xx went or came
  bool terminated = false;   // the stack ended the dialog
  bool released = false;     // the library is done with it
  std::string challenge;     // WWW- or Proxy-Authenticate of the last 401/407
  bool proxyChallenge = false;
  std::string callId;        // of the first INVITE: its repetitions keep it
  bool challengeEndDue = false;  // the challenged INVITE's end is still to come
  std::string answeredNonce;     // of the challenge last answered with a digest
  std::string challengeRealm;
};

// A request waiting for the library's answer.
struct ServerTx {
  int32_t tid = 0;
  int32_t cid = 0;  // 0 outside a dialog
  nua_handle_t* nh = nullptr;
  nua_saved_event_t saved[1] = {};
  bool answered = false;  // the stack answered it itself (NOTIFY of its own subscription)
};

class NuaEngine final : public SipEngine {
 public:
  int32_t Start(const SipStackConfig& cfg) override;
  void Stop() override;
  int32_t BoundPort() const override { return boundPort_.load(); }
  int32_t Register(const RegRequest& r, int32_t* rid) override;
  int32_t RegisterUpdate(int32_t rid, int32_t expires) override;
  int32_t Invite(const MessageData& msg, int32_t* cid) override;
  int32_t SetAppHandle(int32_t cid, intptr_t handle) override;
  int32_t GetAppHandle(int32_t cid, intptr_t* handle) override;
  int32_t Respond(int32_t tid, int32_t status, const MessageData* msg) override;
  int32_t Ack(int32_t did, const MessageData& msg) override;
  int32_t Terminate(int32_t cid, int32_t did) override;
  int32_t ReleaseLeg(int32_t cid, int32_t flag) override;
  int32_t Request(int32_t did, const MessageData& msg) override;
  int32_t RetryWithCredentials(const SipStackEvent& ev) override;
  int32_t RequestOutOfDialog(const MessageData& msg) override;
  std::string DialogSdp(int32_t did, bool local) override;
  int32_t DialogBoard(int32_t did) override;

 private:
  static void Callback(nua_event_t event, int status, char const* phrase, nua_t* nua, nua_magic_t* magic,
                       nua_handle_t* nh, nua_hmagic_t* hmagic, sip_t const* sip, tagi_t tags[]);
  void OnEvent(nua_event_t event, int status, nua_handle_t* nh, HandleCtx* ctx, const sip_t* sip, tagi_t tags[]);
  void OnRegisterAnswer(Registration& reg, bool unregister, int status, const sip_t* sip);
  // Call legs (nua_calls.cpp).
  bool OnCallEvent(nua_event_t event, int status, nua_handle_t* nh, HandleCtx* ctx, const sip_t* sip, tagi_t tags[]);
  void OnInviteAnswer(Leg& leg, int status, const sip_t* sip);
  void OnNewRequest(nua_event_t event, nua_handle_t* nh, Leg* leg, const sip_t* sip);
  void OnRequestAnswer(nua_event_t event, int status, Leg& leg, const sip_t* sip);
  void ReportReleased(Leg& leg);
  int32_t SaveRequest(nua_handle_t* nh, int32_t cid);
  Leg* LegOf(int32_t cid);
  Leg* LegOfDialog(int32_t did);
  void ThreadBody();
  // Runs fn on the stack's thread and waits for it (any thread).
  int32_t Run(const std::function<int32_t()>& fn);
  int32_t NewId();

  std::thread thread_;
  su_root_t* root_ = nullptr;
  nua_t* nua_ = nullptr;
  SipStackConfig cfg_{};
  std::mutex startMu_;  // the start and shutdown flags (any thread)
  std::condition_variable startCv_;
  bool startDone_ = false;
  int32_t startResult_ = 0;
  bool shutdownDone_ = false;
  std::atomic<int32_t> boundPort_{0};
  int32_t nextId_ = 1;
  std::map<int32_t, std::unique_ptr<Registration>> regs_;
  std::map<int32_t, std::unique_ptr<Leg>> legs_;  // by call leg
  std::map<int32_t, int32_t> dialogs_;            // dialog -> call leg
  std::map<int32_t, std::unique_ptr<ServerTx>> txs_;
  std::map<nua_handle_t*, std::unique_ptr<HandleCtx>> outOfDialog_;
};

}  // namespace sipmod
