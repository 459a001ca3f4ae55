/* Bus links between channels: one channel hears another (listen, link
 * from), two hear each other (talk), three hear each other in a ring, a
 * channel's voice goes onto a bus slot or a channel hears a slot, a channel
 * hears what a recording line plays, and all links of a channel are cleared.
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg). "ch2 hears ch1": ch2 receives ch1's voice. */
#ifndef VXQ_J8_BUS_API_H
#define VXQ_J8_BUS_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* A channel's bus block as TqmGetChBusInfo hands it out: seventeen 32-bit
 * little-endian words, 68 bytes. The two list words name the channel whose
 * lists they are (its application channel); the lists themselves stay in
 * the library. Slot n is timeslot n % 32 of stream n / 32. */
typedef struct BusLinkBlock {
  uint32_t BusCap;           /* non-zero: the channel can use the bus */
  uint32_t FromBusVolumeCap; /* non-zero: what it hears can be set louder or softer */
  int32_t Stream;            /* of BusSlot */
  int32_t TimeSlot;          /* of BusSlot */
  int32_t BusSlot;           /* the channel's own slot, carrying its voice */
  int32_t PlayStream;        /* recording lines: the slot carrying what they play */
  int32_t PlayTimeSlot;
  int32_t PlayBusSlot;
  int32_t LinkVolume;        /* -7..6: how loud a new listener hears this channel */
  int32_t ListenerCount;     /* channels that hear this one */
  uint32_t ListenerList;     /* see above */
  int32_t HeardCh;           /* the channel this one hears last linked; -1 none */
  int32_t SpeakVolume;
  int32_t HeardCount;        /* channels this one hears */
  uint32_t HeardList;        /* see above */
  int32_t BoundVCh;          /* bound virtual channel; -1 none */
  int32_t SavedBusSlot;      /* a virtual channel's own slot while moved; -1 none */
} BusLinkBlock;

/* The channel's block address through *info (info may be null); returns
 * the channel it hears (-1 none), or -2 on failure. */
VXQ_API int32_t TqmGetChBusInfo(int32_t ch, const BusLinkBlock** info);

VXQ_EXTERN_C_END

#endif
