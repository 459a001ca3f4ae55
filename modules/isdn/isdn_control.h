/* Control interface of the ISDN module, beside the 64 functions the
 * library binds: what a test or a tool needs to see inside the module, to
 * put layer-3 messages of its own on a link and to set a circuit's state
 * directly. The library never calls these. Open the module by the file the
 * driver loaded (RTLD_NOLOAD) to reach the same instance.
 */
#ifndef VXQ_MODULES_ISDN_ISDN_CONTROL_H
#define VXQ_MODULES_ISDN_ISDN_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Dss1CtlCounters {
  uint32_t frames_in;       /* frames the link read */
  uint32_t frames_out;      /* frames it sent */
  uint32_t i_frames_in;     /* I-frames delivered to layer 3 */
  uint32_t i_frames_out;    /* I-frames sent for the first time */
  uint32_t retransmissions; /* I-frames sent again */
  uint32_t t200_expiries;
  uint32_t establishments;  /* entries into multiple-frame operation */
  uint32_t bad_frames;      /* unreadable or for another SAPI or TEI */
} Dss1CtlCounters;

/* Queues a layer-3 message of 1..260 bytes for the link; 0, or -1 when the
 * link is unknown or stopped or its queue is full. */
int32_t Dss1CtlSendL3(int32_t link, const uint8_t* data, uint16_t length);
/* Layer-3 messages the link receives go to the call control (0, the
 * default) or, with to_test 1, to the test (Dss1CtlTakeL3) instead. */
int32_t Dss1CtlRouteL3(int32_t link, int32_t to_test);
/* The oldest layer-3 message routed to the test (taken), its length; 0
 * none, -1 unknown link. At most size bytes are copied. */
int32_t Dss1CtlTakeL3(int32_t link, uint8_t* buf, uint16_t size);
/* Puts the circuit into a state as the library numbers it and reports it,
 * without a message on the line; 0, -1 unknown circuit. */
int32_t Dss1CtlSetCircuitState(int32_t link, int32_t ts, int32_t state);
/* Where the circuit's call stands on the wire (0 none, 1 SETUP sent ...
 * 8 active ... 11 RELEASE sent), -1 unknown circuit. */
int32_t Dss1CtlCallPhase(int32_t link, int32_t ts);
/* The link's layer-2 state (ISDN_L2_*), -1 unknown link. */
int32_t Dss1CtlLinkState(int32_t link);
int32_t Dss1CtlGetCounters(int32_t link, Dss1CtlCounters* out);
/* Timers in ticks for every link from now on (0 keeps a value). */
int32_t Dss1CtlSetTimers(uint32_t t200, uint32_t t203, uint32_t n200, uint32_t k, uint32_t retry);
/* Calls of a bound function since the module was loaded (null: of all 64). */
uint64_t Dss1CtlCallCount(const char* name);
/* The links DSS1VarInit0 set up (user side, network side). */
int32_t Dss1CtlLinks(int32_t* user_links, int32_t* net_links);

/* clang-format off */
#define ISDN_CONTROL_FUNCTIONS(X) \
  X(Dss1CtlSendL3) X(Dss1CtlRouteL3) X(Dss1CtlTakeL3) X(Dss1CtlSetCircuitState) X(Dss1CtlCallPhase) \
  X(Dss1CtlLinkState) X(Dss1CtlGetCounters) X(Dss1CtlSetTimers) X(Dss1CtlCallCount) X(Dss1CtlLinks)
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif
