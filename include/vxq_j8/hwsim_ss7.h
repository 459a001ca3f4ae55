/* The simulated E1 board's SS7 signalling links: control of the line side,
 * for testing an application's SS7 code (see hwsim.h, which includes this
 * header).
 *
 * A link whose timeslot 16 carries a signalling link (PcmSSxMode 7,
 * PcmTs16UseMode 0) talks to the driver with messages 20..23 (channel word =
 * the link's number on the board) and takes commands 30..34:
 *   20 credit: u8, MSUs the board can take again on the link;
 *   21 received MSU and 22 changeover MSU: u16 length, then the MSU;
 *   23 link status: 14 bytes, bytes 12..13 the link's state word;
 *   30 an MSU to send: u16 length, then the MSU;
 *   31 a 14-byte MTP3 command block;
 *   32, 33, 34: u8 counts of received MSUs, changeover MSUs and status
 *   reports the driver took.
 * The board holds 24 MSUs to send per link; an MSU beyond what it has
 * credited counts as an overrun. With auto credit on, each MSU it takes
 * gives its credit back at once (message 20 with 1). Counters go back to 0
 * when the board opens. Every command stays in the command log too
 * (SimGetCmd). The functions return what SimInjectMsg returns, or 0 / -1.
 */
#ifndef VXQ_J8_HWSIM_SS7_H
#define VXQ_J8_HWSIM_SS7_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_SS7_BOARD_CREDIT 24

typedef struct SimSs7LinkState {
  uint32_t msus_sent;      /* command 30 taken */
  uint32_t credit_given;   /* 24 plus every count of message 20 */
  uint32_t overruns;       /* MSUs taken beyond the credit */
  uint32_t setup_cmds;     /* command 31 */
  uint32_t rcv_injected;   /* messages 21 */
  uint32_t cho_injected;   /* messages 22 */
  uint32_t status_injected; /* messages 23 */
  uint32_t rcv_acked;      /* sum of command 32 counts */
  uint32_t cho_acked;      /* command 33 */
  uint32_t status_acked;   /* command 34 */
} SimSs7LinkState;

uint64_t SimSs7Credit(int32_t board, int32_t link, uint8_t count);
uint64_t SimSs7RcvMsu(int32_t board, int32_t link, const void* msu, uint16_t length);
uint64_t SimSs7ChoMsu(int32_t board, int32_t link, const void* msu, uint16_t length);
uint64_t SimSs7Status(int32_t board, int32_t link, const void* status14);
int32_t SimSs7AutoCredit(int32_t board, int32_t link, int32_t on);
int32_t SimSs7GetLink(int32_t board, int32_t link, SimSs7LinkState* out);

/* clang-format off */
#define HWSIM_SS7_FUNCTIONS(X) \
  X(SimSs7Credit) X(SimSs7RcvMsu) X(SimSs7ChoMsu) X(SimSs7Status) X(SimSs7AutoCredit) X(SimSs7GetLink)
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif
