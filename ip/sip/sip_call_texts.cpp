#include "ip/sip/sip_call_texts.h"

#include "vxq_j8/callctl_api.h"

namespace vxq {

const SipNameRow kSipCallStateNames[] = {
    {"IDLE", 0},      {"UNUSABLE", 1}, {"CONNECTED", 2}, {"TERMINATED", 3}, {"DIALING", 4},
    {"PROCEEDING", 5}, {"RINGBACK", 6}, {"REDIRECTED", 7}, {"RINGING", 8},   {"PICKUP", 9},
    {"LOCK", 10},     {"SESSION PROCEEDING", 11}, {nullptr, 0},
};

const SipNameRow kSipCallReasonNames[] = {
    {"Send Inviting", 0},         {"Recv Inviteing", 12},       {"Reject Incoming Call", 9}, {"Remote Rejected", 6},
    {"Accept Incoming Call", 10}, {"Callout Accepted", 5},      {"Recv Ack", 11},            {"Send Ack", 1},
    {"Recv Redirected", 7},       {"Close Call", 13},           {"Recv BYE", 14},            {"Recv 1xx", 3},
    {"Wait 2xx Timeout", 4},      {"Wait User Pickup Timeout", 8}, {"Network Error", 15},    {"Unknow", 19},
    {"Send Cancel", 2},           {"Local Operator Fail", 16},  {"Process Release", 17},     {"Recv other 18X", 18},
    {nullptr, 0},
};

namespace {

struct StateRow {
  int32_t state;
  int32_t chState;
};

constexpr StateRow kChStates[] = {
    {0, S_CALL_STANDBY},
    {1, S_CALL_UNAVAILABLE},
    {2, S_CALL_TALKING},
    {3, S_CALL_PENDING},
    {4, S_CALL_VOIP_DIALING},
    {5, S_CALL_VOIP_DIALING},
    {6, S_CALL_WAIT_REMOTE_PICKUP},
    {7, S_CALL_LOCKED},
    {8, S_CALL_RINGING},
    {9, S_CALL_VOIP_WAIT_CONNECTED},
    {10, S_CALL_LOCKED},
    {11, S_CALL_VOIP_SESSION_PROCEEDING},
    {65535, -1},
};

const SipNameRow kStatusTexts[] = {
    {"100 Trying", 100},
    {"180 Ringing", 180},
    {"181 Call Is Being Forwarded", 181},
    {"182 Queued", 182},
    {"183 Session Progress", 183},
    {"200 OK", 200},
    {"300 Multiple Choices", 300},
    {"301 Moved Permanently", 301},
    {"302 Moved Temporarily", 302},
    {"305 Use Proxy", 305},
    {"380 Alternative Service", 380},
    {"400 Bad Request", 400},
    {"401 Unauthorized", 401},
    {"402 Payment Required", 402},
    {"403 Forbidden", 403},
    {"404 Not Found", 404},
    {"405 Method Not Allowed", 405},
    {"406 Not Acceptable", 406},
    {"407 Proxy Authentication Required", 407},
    {"408 Request Timeout", 408},
    {"410 Gone", 410},
    {"413 Request Entity Too Large", 413},
    {"414 Request-URI Too LONG", 414},
    {"415 Unsupported Media Type", 415},
    {"416 Unsupported URI Scheme", 416},
    {"420 Bad Extension", 420},
    {"421 Extension Required", 421},
    {"423 Interval Too Brief", 423},
    {"480 Temporarily Unavailable", 480},
    {"481 Call/Transaction Does Not Exist", 481},
    {"482 Loop Detected", 482},
    {"483 Too Many Hops", 483},
    {"484 Address Incomplete", 484},
    {"485 Ambiguous", 485},
    {"486 Busy Here", 486},
    {"487 Request Terminated", 487},
    {"488 Not Acceptable Here", 488},
    {"491 Request Pending", 491},
    {"493 Undecipherable", 493},
    {"500 Server Internal Error", 500},
    {"501 Not Implemented", 501},
    {"502 Bad Gateway", 502},
    {"503 Service Unavailable", 503},
    {"504 Server Time-out", 504},
    {"505 Version Not Supported", 505},
    {"513 Message Too Large", 513},
    {"600 Busy Everywhere", 600},
    {"603 Decline", 603},
    {"604 Does Not Exist Anywhere", 604},
    {"606 Not Acceptable", 606},
    {nullptr, 0},
};

}  // namespace

const char* SipCallNameOf(int32_t code, const SipNameRow* table) {
  for (const SipNameRow* r = table; r->text != nullptr; ++r) {
    if (r->code == code) return r->text;
  }
  return "-?-";
}

int32_t SipCallStateToChState(int32_t state) {
  for (const StateRow* r = kChStates; r->state != 65535; ++r) {
    if (r->state == state) return r->chState;
  }
  return -1;
}

const char* SipStatusText(int32_t status) { return SipCallNameOf(status, kStatusTexts); }

}  // namespace vxq
