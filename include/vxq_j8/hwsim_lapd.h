/* The simulated E1 board's LAPD side: control of the ISDN links' D
 * channels, for testing an application's ISDN code (see hwsim.h, which
 * includes this header).
 *
 * Each link in signalling mode 0 or 2 has a D channel. The board takes
 * whole frames with command 38 and puts them on the line at the line's pace
 * (64 bytes a tick by default), giving the credit back with message 25 (one
 * u8 count per tick) as frames leave; frames from the line reach the driver
 * as message 26 while fewer than the receive window (8 by default) are
 * unacknowledged, and command 37 acknowledges them (u8 count). Command 39
 * is the ISDN module's 4-byte command: byte 0 1 opens the D channel, 2
 * closes it (frames waiting either way are dropped, their credit given
 * back), 3 only reports; byte 1 is the module's layer-2 state. The board
 * answers every command 39 with message 27: u16 layer 1 (1 in
 * synchronisation), u16 D channel open, u16 the layer-2 state of the
 * command. While the D channel is closed, command-38 frames are dropped and
 * nothing is handed over.
 *
 * The line: a link whose [HwSimBoard=n] key PcmLapdPeer[L]=board,link names
 * another link is cross-connected to it (each end names the other); a link
 * switched to its external port is off the cross-connect both ways: it
 * sends to SimLapdPortTake and receives what SimLapdPortInject gives, so a
 * far end outside the simulator takes the peer's place. Every frame is recorded as it leaves onto the line (lost
 * or not) and as it is handed to the driver.
 */
#ifndef VXQ_J8_HWSIM_LAPD_H
#define VXQ_J8_HWSIM_LAPD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_LAPD_FRAME_MAX 512

/* Record directions. */
#define SIM_LAPD_OUT 0 /* from the driver onto the line */
#define SIM_LAPD_IN 1  /* handed to the driver (message 26) */

typedef struct SimLapdFrame {
  uint64_t seq;  /* order among every recorded frame */
  uint32_t board;
  uint32_t link;
  int32_t dir;   /* SIM_LAPD_OUT or SIM_LAPD_IN */
  int32_t lost;  /* an outgoing frame the line lost */
  uint64_t tick; /* the board's tick ordinal */
  uint16_t length;
  uint8_t data[SIM_LAPD_FRAME_MAX];
} SimLapdFrame;

typedef struct SimLapdStatus {
  int32_t d_open;
  int32_t layer1;
  int32_t l2_state;        /* byte 1 of the last command 39 */
  uint32_t tx_waiting;     /* frames taken, not yet on the line */
  uint32_t rx_waiting;     /* frames from the line, not yet handed over */
  uint32_t unacked;        /* handed over, not acknowledged */
  uint64_t acked;          /* acknowledged in all (command 37) */
  uint64_t credit_given;   /* credit given back in all (message 25) */
  uint64_t lost;           /* frames the line lost */
  uint64_t commands;       /* commands 39 taken */
} SimLapdStatus;

/* Layer 1 of the link (1 in synchronisation, the default); a change is
 * reported with message 27 while the D channel is open. */
int32_t SimLapdSetLayer1(int32_t board, int32_t link, int32_t up);
/* The line loses the next drop_next frames the link sends, and after that
 * every drop_every-th one (0: none). */
int32_t SimLapdSetLoss(int32_t board, int32_t link, uint32_t drop_next, uint32_t drop_every);
/* Bytes the line carries a tick (0: no limit) and the receive window. */
int32_t SimLapdSetPace(int32_t board, int32_t link, uint32_t bytes_per_tick, uint32_t window);
/* Frames of the link go to and come from its external port (1) or the
 * cross-connect (0). */
int32_t SimLapdSetExternal(int32_t board, int32_t link, int32_t on);
/* The oldest frame the link sent to its external port (taken): its length,
 * 0 none, -1 bad link. */
int32_t SimLapdPortTake(int32_t board, int32_t link, void* buf, uint32_t size);
/* A frame from the far end for the link; 0, or -1 bad link or length. */
int32_t SimLapdPortInject(int32_t board, int32_t link, const void* frame, uint16_t length);
int32_t SimLapdGetStatus(int32_t board, int32_t link, SimLapdStatus* out);
/* Recorded frames matching (board, link, dir; -1 any). */
uint32_t SimLapdFrameCount(int32_t board, int32_t link, int32_t dir);
/* The nth matching record (0 first, -1 last); 1 when found. */
int32_t SimLapdGetFrame(int32_t board, int32_t link, int32_t dir, int32_t nth, SimLapdFrame* out);

/* clang-format off */
#define HWSIM_LAPD_FUNCTIONS(X) \
  X(SimLapdSetLayer1) X(SimLapdSetLoss) X(SimLapdSetPace) X(SimLapdSetExternal) X(SimLapdPortTake) \
  X(SimLapdPortInject) X(SimLapdGetStatus) X(SimLapdFrameCount) X(SimLapdGetFrame)
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif
