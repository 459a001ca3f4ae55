/* Control interface of the simulated spy board (sim_spy.cpp).
 *
 * A board with Spy=1 monitors trunks: its links pair up (even L, L + 1),
 * one per direction of a tapped trunk; channel c of link L + 1 is channel
 * c + 30 by the default timeslot map. SpyTapLapd[L]=board,link puts the
 * pair on the D channel of a link of another simulated E1 board: each frame
 * that link sends onto the line becomes board message 42 on link L with
 * direction 0, each frame the line brings it (from its cross-connect peer
 * or its external port) direction 1. The data of message 42: u8 kind 16,
 * u8 direction, u8 status 0, u32 stamp (little-endian), the frame without
 * check bytes.
 *
 * The stamp is the spy board's clock in 125-us units, one octet of a
 * 64-kbit/s channel: 64 a tick, plus the octets of the frames already
 * stamped in the tick (below 64), so the stamps follow the order on the line.
 * Every message 42 the board delivers is recorded.
 *
 * SpyTapMsu[L]=PATH puts a pair in SS7 mode on a signalling link: at its
 * first tick the board binds a Unix datagram socket at PATH (a socket file
 * left there is replaced, any other file makes the tap fail), where the
 * signalling peer sends every MSU it exchanges as one datagram: u8
 * direction (0 from the peer's client, 1 towards it), then the MSU, SIO
 * first. Each becomes the MTP2 signal unit a sender would have put on the
 * line, in message 42 with that direction: BSN (the other direction's last
 * FSN) and BIB 1, FSN (counted per direction from 127, so the first MSU is
 * 0) and FIB 1, LI the MSU's length capped at 63, then the MSU. A FISU in
 * each direction goes out when the socket is bound and every SpyFisuTicks
 * ticks (board key, 125 by default, 0 none after the first). The socket is
 * unlinked when the board closes.
 */
#ifndef VXQ_MODULES_HWSIM_HWSIM_SPY_H
#define VXQ_MODULES_HWSIM_HWSIM_SPY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_SPY_DATA_MAX 512

typedef struct SimSpyFrameRecord {
  uint64_t seq;  /* order among every recorded message */
  uint32_t board;
  uint32_t link; /* the even link of the pair: the message's channel field */
  int32_t dir;   /* data byte 1 */
  uint32_t stamp;
  uint64_t tick; /* the spy board's tick ordinal */
  uint16_t length; /* data bytes of the message */
  uint8_t data[SIM_SPY_DATA_MAX];
} SimSpyFrameRecord;

/* The spy board's clock reads value from now on (to cross 2^32 in a test). */
int32_t SimSpySetStamp(int32_t board, uint32_t value);
/* The tap of the pair at link misses the next drop_next frames, and after
 * that every drop_every-th one (0: none); the tapped line loses nothing. */
int32_t SimSpySetLoss(int32_t board, int32_t link, uint32_t drop_next, uint32_t drop_every);
/* One message 42 on link with the data as given; 0, or -1 bad board, link or length. */
int32_t SimSpyFrame(int32_t board, int32_t link, const void* data, uint16_t length);
/* Recorded messages matching (board, link, dir; -1 any). */
uint32_t SimSpyFrameCount(int32_t board, int32_t link, int32_t dir);
/* The nth matching record (0 first, -1 last); 1 when found. */
int32_t SimSpyGetFrame(int32_t board, int32_t link, int32_t dir, int32_t nth, SimSpyFrameRecord* out);

/* An LSSU with a one-octet status on the SS7 pair at link in direction dir
 * (0 or 1); 0, or -1 for a bad board, link or direction. */
int32_t SimSpyLssu(int32_t board, int32_t link, int32_t dir, uint8_t status);

/* clang-format off */
#define HWSIM_SPY_FUNCTIONS(X) \
  X(SimSpySetStamp) X(SimSpySetLoss) X(SimSpyFrame) X(SimSpyFrameCount) X(SimSpyGetFrame) X(SimSpyLssu)
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif
