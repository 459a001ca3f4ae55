/* Control interface of the simulated spy board's SS1 side (sim_spy_ss1.cpp).
 *
 * On a spy board the channels of a link pair hear the line and register
 * signals of a tapped SS1 trunk: board message 43 carries a channel's new
 * received CAS nibble (one byte, abcd with a = bit 3), board message 44 one
 * received R2 signal when it has ended: u32 start and u32 duration in ms of
 * the spy board's clock, u8 code 1..15, u8 group (0 forward, 1 backward),
 * all little-endian. These calls put exact sequences on a channel.
 */
#ifndef VXQ_MODULES_HWSIM_HWSIM_SPY_SS1_H
#define VXQ_MODULES_HWSIM_HWSIM_SPY_SS1_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Message 43 on board channel ch with the nibble; 0, or -1 for a board that
 * is not a spy board or a channel it does not have. */
int32_t SimSpyCas(int32_t board, int32_t ch, uint8_t nibble);
/* Message 44 on board channel ch; 0 or -1 as SimSpyCas. */
int32_t SimSpyR2(int32_t board, int32_t ch, uint32_t start_ms, uint32_t duration_ms, uint8_t code, uint8_t group);
/* Message 44 with the data as given (any length up to 16); 0 or -1. */
int32_t SimSpyR2Raw(int32_t board, int32_t ch, const void* data, uint16_t length);

/* clang-format off */
#define HWSIM_SPY_SS1_FUNCTIONS(X) X(SimSpyCas) X(SimSpyR2) X(SimSpyR2Raw)
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif
