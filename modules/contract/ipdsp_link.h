/* The control link between the DSP interface (modules/ipdsp) and an IP
 * board that runs RTP on its own DSP: UDP datagrams to and from the board's
 * control port at its own address. Every request carries a sequence number
 * that its answer repeats; the board answers a repeated request (same
 * sender, same number) with the answer it gave, without doing it twice.
 * Telephone events the board detects come unasked, to the address that
 * last set the board's network. Every datagram is one IpDspWire, exactly;
 * texts are zero-terminated inside their field, and anything else is
 * dropped by the reader. Plain C, little-endian.
 */
#ifndef VXQ_MODULES_CONTRACT_IPDSP_LINK_H
#define VXQ_MODULES_CONTRACT_IPDSP_LINK_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The board's control port (below the ephemeral range, so no socket bound
 * to a wildcard address by chance takes it). */
#define IPDSP_CONTROL_PORT 7537
#define IPDSP_WIRE_MAGIC 0x4c445156u /* "VQDL" */
#define IPDSP_TEXT 64

enum IpDspWireKind {
  IPDSP_REQ_SET_NETWORK = 1, /* text: address, mask, gateway, DNS */
  IPDSP_REQ_NEW_SESSION = 2, /* v: mode, local port, remote port, payload, second payload; text: local, remote */
  IPDSP_REQ_DESTROY_SESSION = 3,
  IPDSP_REQ_SEND_DTMF = 4,     /* text: the digits */
  IPDSP_REQ_DTMF_PAYLOAD = 5,  /* v: the telephone-event payload type */
  IPDSP_REQ_PACKET_SIZE = 6,   /* v: A-law, u-law, G.729 bytes, GSM ms */
  IPDSP_REQ_STUN = 7,          /* v: local port, NAT override; text: server; answer v: port, address (network order) */
  IPDSP_REQ_LAST = 7,
  IPDSP_EVENT_DTMF = 0x40,     /* v: the event; board is the number the network was set with */
  IPDSP_ANSWER = 0x80          /* or-ed into the request's kind */
};

typedef struct IpDspWire {
  uint32_t magic;
  uint32_t kind;
  uint32_t seq;
  int32_t board;
  int32_t ch;
  int32_t result;
  int32_t v[6];
  char text[4][IPDSP_TEXT];
} IpDspWire;

/* A datagram read as a message: 1 when it is one (its texts terminated), 0
 * when it is to be dropped. */
static inline int IpDspWireRead(const void* data, size_t n, IpDspWire* out) {
  if (data == NULL || out == NULL || n != sizeof(IpDspWire)) return 0;
  memcpy(out, data, sizeof *out);
  if (out->magic != IPDSP_WIRE_MAGIC) return 0;
  for (int i = 0; i < 4; ++i) {
    if (memchr(out->text[i], 0, IPDSP_TEXT) == NULL) return 0;
  }
  return 1;
}

/* Copies a text into a field, cut to fit; 0 when it had to be cut. */
static inline int IpDspWireText(char* field, const char* text) {
  const size_t n = text != NULL ? strlen(text) : 0;
  const size_t k = n < IPDSP_TEXT - 1 ? n : IPDSP_TEXT - 1;
  memset(field, 0, IPDSP_TEXT);
  if (k > 0) memcpy(field, text, k);
  return n == k;
}

#ifdef __cplusplus
}
#endif

#endif
