// The RTP of IP media channels on boards of IP kind 21: each open channel
// has its own record that joins its RTP session to the board's IP data
// paths (the packet callbacks, the telephone-event sender and the session's
// signals use it). A record is freed only after its channel's data paths
// are closed and no callback holds it.
#pragma once

#include <cstdint>

#include "modules/contract/sip_contract.h"
#include "vxq_j8/ip_media_api.h"

namespace vxq {

struct MediaRtpRecord {
  int32_t AppCh = -1;
  int32_t Session = 0;
  uint32_t SendTs = 0;
  uint32_t RecvTs = 0;
  int32_t Payload = 0;
  int32_t EventPayload = 101;
  SipMutex* Mutex = nullptr;
  int32_t UserId = 0;  // what the board's paths and the session's signals carry
};

// The channel's session opened towards the peer of the parameters and the
// board's paths started: 0, or -1 with everything undone.
int32_t ZKNMOpenMediaChA(int32_t board, int32_t appCh, const MediaChParam* param);
// The channel's paths closed, its session ended and its record freed; 0.
int32_t ZKNMReleaseMediaChA(int32_t board, int32_t appCh);
// One telephone event of the digit on the channel's session: 0, nonzero
// failure (also for a channel without an open session).
int32_t MediaRtpSendDtmf(int32_t appCh, int32_t digit);
// Whether the channel has an open record (tests and the DTMF sender).
bool MediaRtpOpen(int32_t appCh);

// The board's packet callbacks of media channels (user: the record's number).
int32_t mediaRtpSendPacketCb(int32_t user, int32_t second, uint8_t* data, int32_t length);
int32_t mediaRtpRecvPacketCb(int32_t user, int32_t second, uint8_t* data, int32_t length);
int32_t SipRtpSendPackageA(MediaRtpRecord* rec, const uint8_t* data, int32_t length);
int32_t SipRtpRecvPackageA(MediaRtpRecord* rec, uint8_t* data, int32_t length);
int32_t SipRtpSendDtmfPackageForMedia(MediaRtpRecord* rec, int32_t digit);
int32_t MediaRtpSetSession(MediaRtpRecord* rec, int32_t session);
int32_t MediaRtpGetSession(MediaRtpRecord* rec, int32_t* session);
// Telephone events of a media channel's session (user: the record's number).
void mediaRtpRecvDtmfEvent(int32_t session, int32_t event, int32_t error, intptr_t user);

}  // namespace vxq
