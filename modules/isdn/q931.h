// Q.931 messages of a primary rate interface as the module reads and writes
// them: the header (protocol discriminator, call reference, message type)
// and the information elements the call control uses, each read into a
// field of its own. What the reader does not know it skips; what does not
// fit a field is cut at the field's end, never written past it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace isdn {

inline constexpr uint8_t kQ931Protocol = 0x08;
inline constexpr size_t kQ931DigitsMax = 48;  // digits of a number we keep
inline constexpr size_t kQ931TextMax = 50;    // display, progress and user-user texts
inline constexpr size_t kQ931SubMax = 20;     // sub-address information bytes

enum Q931Type : uint8_t {
  Q931_ALERTING = 0x01,
  Q931_CALL_PROCEEDING = 0x02,
  Q931_PROGRESS = 0x03,
  Q931_SETUP = 0x05,
  Q931_CONNECT = 0x07,
  Q931_SETUP_ACK = 0x0D,
  Q931_CONNECT_ACK = 0x0F,
  Q931_DISCONNECT = 0x45,
  Q931_RESTART = 0x46,
  Q931_RELEASE = 0x4D,
  Q931_RESTART_ACK = 0x4E,
  Q931_RELEASE_COMPLETE = 0x5A,
  Q931_STATUS_ENQUIRY = 0x75,
  Q931_INFORMATION = 0x7B,
  Q931_STATUS = 0x7D,
};

// Causes the call control sends or maps.
enum Q931Cause : uint8_t {
  Q931_CAUSE_UNALLOCATED = 1,
  Q931_CAUSE_NO_ROUTE_TRANSIT = 2,
  Q931_CAUSE_NO_ROUTE_DEST = 3,
  Q931_CAUSE_NORMAL = 16,
  Q931_CAUSE_BUSY = 17,
  Q931_CAUSE_NO_USER_RESPONDING = 18,
  Q931_CAUSE_NO_ANSWER = 19,
  Q931_CAUSE_REJECTED = 21,
  Q931_CAUSE_STATUS_ENQUIRY = 30,
  Q931_CAUSE_UNSPECIFIED = 31,
  Q931_CAUSE_NO_CIRCUIT = 34,
  Q931_CAUSE_CHANNEL_UNAVAILABLE = 44,
  Q931_CAUSE_INVALID_CALL_REF = 81,
  Q931_CAUSE_CHANNEL_NONEXISTENT = 82,
  Q931_CAUSE_MANDATORY_IE_MISSING = 96,
  Q931_CAUSE_MESSAGE_TYPE_UNKNOWN = 97,
  Q931_CAUSE_INVALID_IE_CONTENTS = 100,
  Q931_CAUSE_WRONG_STATE = 101,
  Q931_CAUSE_TIMER_EXPIRY = 102,
};

struct Q931Number {
  bool present = false;
  uint8_t type = 0;  // type of number, 0..7
  uint8_t plan = 1;  // numbering plan, 1 ISDN/telephony
  bool has_presentation = false;
  uint8_t presentation = 0;  // 0 allowed, 1 restricted, 2 not available
  uint8_t screening = 0;     // 0 user-provided, not screened; 3 network provided
  bool has_reason = false;   // redirecting number only
  uint8_t reason = 0;
  uint8_t length = 0;
  char digits[kQ931DigitsMax + 1] = {};
};

struct Q931SubAddress {
  bool present = false;
  uint8_t type = 0;  // 0 NSAP (the text form), 2 user specified (bytes)
  uint8_t length = 0;
  uint8_t bytes[kQ931SubMax + 1] = {};  // NSAP: the characters after the AFI, zero-terminated
};

struct Q931Message {
  uint8_t cr_length = 2;  // 0: the dummy call reference
  bool cr_flag = false;   // set on messages from the side that took the call
  uint16_t cr = 0;        // 15 bits; 0 with the flag clear: the global call reference
  uint8_t type = 0;

  bool sending_complete = false;
  bool has_bearer = false;
  uint8_t bearer_capability = 0;  // information transfer capability (0 speech)
  uint8_t bearer_layer1 = 0;      // user information layer 1 protocol (2 mu-law, 3 A-law), 0 none
  bool has_channel = false;
  bool channel_exclusive = false;
  bool channel_any = false;  // no channel indicated: any channel
  uint8_t channel = 0;       // B channel number (the timeslot)
  bool channel_given = false;  // a channel number was indicated (0 included)
  bool has_cause = false;
  uint8_t cause_location = 0;
  uint8_t cause = 0;
  bool has_progress = false;
  uint8_t progress_location = 0;
  uint8_t progress = 0;
  bool has_call_state = false;
  uint8_t call_state = 0;
  bool has_display = false;
  char display[kQ931TextMax + 1] = {};
  Q931Number calling;       // the first calling party number
  Q931Number calling_user;  // a second one, as the user provided it
  Q931Number called;
  Q931Number redirecting;
  Q931SubAddress calling_sub;
  Q931SubAddress called_sub;
  bool has_user_user = false;
  uint8_t user_user_protocol = 0;
  uint8_t user_user_length = 0;
  uint8_t user_user[kQ931TextMax + 1] = {};
  bool has_restart = false;
  uint8_t restart_class = 0;  // 0 the indicated channels, 7 all interfaces

  // Damage the reader met, for the error answers: an element that ran past
  // the end of the message (its identifier, the rest of the message left
  // unread), and elements whose contents are not what they must hold. An
  // element of length 0 counts as absent.
  bool truncated = false;
  uint8_t truncated_ie = 0;
  bool bearer_bad = false;
  bool channel_bad = false;
  bool cause_bad = false;
};

// False for bytes that are no Q.931 message of ours: shorter than a header,
// another protocol discriminator or a call reference longer than 2 bytes.
// An information element running past the end stops the reading with
// `truncated` set; what came before it stands.
bool ParseQ931(const uint8_t* data, size_t len, Q931Message* out);

// Writes the message with its elements in ascending order; the length, or
// 0 when cap is too small. kQ931MaxMessage always suffices.
inline constexpr size_t kQ931MaxMessage = 260;
size_t BuildQ931(const Q931Message& m, uint8_t* out, size_t cap);

const char* Q931TypeName(uint8_t type);
// True for the message types the call control knows.
bool Q931KnownType(uint8_t type);
const char* Q931CauseName(uint8_t cause);
const char* Q931ProgressName(uint8_t description);

}  // namespace isdn
