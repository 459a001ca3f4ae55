// The call model every channel shares: the call states, the internal call
// events, the autodial and pending vocabularies, the state setters and the
// per-type set-up of call control.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;
struct CallDataBlock;

// Internal call events handed to the call procedures.
enum CallEventCode : uint32_t {
  E_APP_CHRESERVE = 0,
  E_APP_PICKUP = 1,
  E_APP_HANGUP = 2,
  E_APP_AUTODIAL = 3,
  E_APP_APPENDPHONUM = 4,
  E_APP_SETKB = 5,
  E_HANDLER_ACTUALPICKUP = 6,
  E_HANDLER_POLARRVRS = 7,
  E_HANDLER_DIALTONE = 8,
  E_HANDLER_BUSYTONE = 9,
  E_HANDLER_ECHOTONE = 10,
  E_HANDLER_ECHONOVOICE = 11,
  E_HANDLER_NOVOICE = 12,
  E_HANDLER_VOICE = 13,
  E_HANDLER_VOICEF1 = 14,
  E_HANDLER_VOICEF2 = 15,
  E_TIMER_8MS = 34,
  E_PCM_SYNCOK = 35,   // the channel's SS1 link is in synchronisation again
  E_PCM_SYNCLOS = 36,  // the channel's SS1 link lost synchronisation
  E_APP_SETTALKING = 50,  // TqmSetChState
  E_LINE_LOOPDROP = 81,
};

// Call states of the analog trunk (the other modules use their own codes).
enum AnalogChState : uint16_t {
  S_CALL_PICKUPED = 1,
  S_CALL_RINGING = 2,
  S_CALL_ANALOG_WAITDIALTONE = 4,
  S_CALL_ANALOG_TXPHONUM = 5,
  S_CALL_ANALOG_WAITDIALRESULT = 6,
  S_CALL_WAIT_REMOTE_PICKUP = 9,
};

enum AutoDialStateCode : uint16_t {
  DIAL_STANDBY = 0,
  DIAL_DIALING = 1,
  DIAL_ECHOTONE = 2,
  DIAL_NO_DIALTONE = 3,
  DIAL_BUSYTONE = 4,
  DIAL_ECHO_NOVOICE = 5,
  DIAL_NOVOICE = 6,
  DIAL_VOICE = 7,
  DIAL_VOICEF1 = 8,
  DIAL_VOICEF2 = 9,
  DIAL_NOANSWER = 10,
  DIAL_FAILURE = 11,
  DIAL_INVALID_PHONUM = 12,
};

enum AnalogPendingReason : uint32_t {
  ANALOGOUT_NO_DIALTONE = 0,
  ANALOGOUT_BUSYTONE = 1,
  ANALOGOUT_ECHO_NOVOICE = 2,
  ANALOGOUT_NOANSWER = 3,
  ANALOGOUT_TALKING_REMOTE_HANGUPED = 4,
  ANALOGOUT_NOVOICE = 5,
};

inline constexpr uint16_t ATDL_WaitRemotePickupTimeout = 3;

// Buffers for the names below must hold this many bytes.
inline constexpr int kCallNameSize = 33;

// Name of a call state ("???" for codes without one); returns buf.
char* ChStateName(uint32_t code, char* buf);
// Name of a call event ("?#%d" with the code for others); returns buf.
char* CallEventName(uint32_t code, char* buf);
// "DIAL_..." names, "???" above 12.
const char* AutoDialStateName(uint32_t code);
// "ANALOGOUT_...", "PEND_...", "SS1OUT_..." and the others; "???" for the rest.
const char* PendingReasonName(uint32_t code);
// "ATDL_..." names; "???" for the rest.
const char* AutoDialFailureReasonName(uint32_t code);

// Changes the call state; a change clears the ticks-in-state counter and,
// while event output is on, posts E_CHG_ChState with old << 16 | new.
void SetChCallState(ChannelRecord* ch, uint32_t state);
// Changes the autodial state; a change posts E_PROC_AutoDial while event output is on.
void SetAutoDialState(ChannelRecord* ch, uint16_t state);
uint16_t GetAutoDialState(const ChannelRecord* ch);

// The call state and the ticks-in-state counter, read and written whole:
// exports read them on application threads while the machine runs on the
// board poll thread.
uint16_t ReadChState(const CallDataBlock& b);
uint32_t ReadStateTicks(const CallDataBlock& b);
void SetStateTicks(CallDataBlock& b, uint32_t ticks);
void CountStateTick(CallDataBlock& b);

// The channel's state as the application sees it, by channel type.
int32_t GetChState(const ChannelRecord* ch);

}  // namespace vxq
