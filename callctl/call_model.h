// The call model every channel shares: the call states, the internal call
// events, the autodial and pending vocabularies, the state setters and the
// per-type set-up of call control.
#pragma once

#include <cstdint>

#include "vxq_j8/callctl_api.h"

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

// The call states, autodial states, failure and pending reasons are the
// exported vocabulary.
using enum ::TqmChState;
using enum ::TqmAutoDialState;
using enum ::TqmAutoDialFailureReason;
using enum ::TqmPendingReason;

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

// Every channel of the board (-1 every usable board) set up by channel type.
void InitCallControl(int32_t board);

}  // namespace vxq
