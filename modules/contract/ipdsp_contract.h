/* The contract between the SIP stack module and the DSP interface of IP
 * boards that run RTP on their own DSP (SIP_DSP_MODULE_FILE). The module
 * loads the interface beside itself and binds these functions by name; the
 * interface reaches each board at the board's own address. Plain C.
 */
#ifndef VXQ_MODULES_CONTRACT_IPDSP_CONTRACT_H
#define VXQ_MODULES_CONTRACT_IPDSP_CONTRACT_H

#include <stdint.h>

#include "modules/contract/sip_contract.h"

#ifdef __cplusplus
extern "C" {
#endif

/*   IPDSP_FN(return type, name, (parameters), (argument names))
 * Results: 0 done, negative failed, unless a line says otherwise. */
#define IPDSP_FUNCTIONS(IPDSP_FN)                                                                                    \
  IPDSP_FN(int32_t, IpDspOpen, (void), ())                                                                           \
  IPDSP_FN(int32_t, IpDspClose, (void), ())                                                                          \
  IPDSP_FN(int32_t, IpDspInitBoard, (int32_t board, const char* config), (board, config))                            \
  /* 0, or the SIP_INIT_NET_* reason the board's network could not be set. */                                       \
  IPDSP_FN(int32_t, IpDspSetNetwork,                                                                                 \
           (int32_t board, const char* ip, const char* mask, const char* gateway, const char* dns),                  \
           (board, ip, mask, gateway, dns))                                                                          \
  IPDSP_FN(int32_t, IpDspNewSession,                                                                                 \
           (int32_t board, int32_t ch, int32_t mode, const char* local_addr, int32_t local_port,                      \
            const char* remote_addr, int32_t remote_port, int32_t payload, int32_t payload2),                        \
           (board, ch, mode, local_addr, local_port, remote_addr, remote_port, payload, payload2))                   \
  IPDSP_FN(int32_t, IpDspDestroySession, (int32_t board, int32_t ch), (board, ch))                                   \
  IPDSP_FN(int32_t, IpDspSendDtmf, (int32_t board, int32_t ch, const char* digits), (board, ch, digits))             \
  IPDSP_FN(int32_t, IpDspSetDtmfPayload, (int32_t board, int32_t ch, int32_t payload), (board, ch, payload))         \
  IPDSP_FN(int32_t, IpDspSetPacketSize,                                                                              \
           (int32_t board, int32_t ch, int32_t g711a, int32_t g711u, int32_t g729, int32_t fourth),                  \
           (board, ch, g711a, g711u, g729, fourth))                                                                  \
  /* The NAT type. */                                                                                                \
  IPDSP_FN(int32_t, IpDspStunPublicIp,                                                                               \
           (SipDspStunResult * result, int32_t board, int32_t port, const char* server, int32_t nat_override),      \
           (result, board, port, server, nat_override))                                                              \
  /* The function that gets the telephone events the boards detect, on a thread of the interface. */                \
  IPDSP_FN(int32_t, IpDspSetEventHandler, (SipDspEventFn handler), (handler))

#define IPDSP_TYPEDEF(ret, name, params, args) typedef ret(*IpDspFn_##name) params;
IPDSP_FUNCTIONS(IPDSP_TYPEDEF)
#undef IPDSP_TYPEDEF

#ifdef __cplusplus
}
#endif

#endif
