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

/* ch2 hears ch1. ch2 may hear nobody else and be in no conference group;
 * volume -7..6. ListenFromCh returns 1 or 0. */
VXQ_API int32_t TqmListenTo(int32_t ch1, int32_t ch2);
VXQ_API int32_t TqmListenToEx(int32_t ch1, int32_t volume, int32_t ch2);
VXQ_API int32_t ListenFromCh(int32_t ch1, int32_t ch2);
VXQ_API int32_t TqmStopListenTo(int32_t ch1, int32_t ch2);
VXQ_API void StopListenFromCh(int32_t ch1, int32_t ch2);

/* ch1 and ch2 hear each other (a failed second direction undoes the
 * first). TqmTalkWith links with the channels' speak volumes, Link2Ch with
 * 0 (1 or 0). */
VXQ_API int32_t TqmTalkWith(int32_t ch1, int32_t ch2);
VXQ_API int32_t TqmTalkWithEx(int32_t ch1, int32_t volume1, int32_t ch2, int32_t volume2);
VXQ_API int32_t Link2Ch(int32_t ch1, int32_t ch2);
VXQ_API int32_t TqmStopTalkWith(int32_t ch1, int32_t ch2);
VXQ_API void UnLink2Ch(int32_t ch1, int32_t ch2);

/* A ring: ch2 hears ch1, ch3 hears ch2, ch1 hears ch3 (1 or 0). */
VXQ_API int32_t Link3Ch(int32_t ch1, int32_t ch2, int32_t ch3);
VXQ_API void UnLink3Ch(int32_t ch1, int32_t ch2, int32_t ch3);

/* ch2 hears ch1 besides whatever it hears already. The list forms link or
 * unlink every listed channel (count of them) to or from ch; each is
 * checked before the first link. */
VXQ_API int32_t TqmLinkFrom(int32_t ch1, int32_t ch2);
VXQ_API int32_t TqmLinkFromEx(int32_t ch1, int32_t volume, int32_t ch2);
VXQ_API int32_t TqmStopLinkFrom(int32_t ch1, int32_t ch2);
VXQ_API int32_t TqmLinkFromAllCh(int32_t ch, int32_t volume, const int32_t* list, int32_t count);
VXQ_API int32_t TqmUnLinkFromAllCh(int32_t ch, const int32_t* list, int32_t count);

/* Slots 0..4095, without bookkeeping: ch's voice also on slot (slots of
 * the channels only with EnableCommonTimeSlot), or back on its own; ch
 * hears a slot, or no longer. */
VXQ_API int32_t TqmLinkToBus(int32_t ch, int32_t slot);
VXQ_API int32_t TqmUnLinkToBus(int32_t ch, int32_t slot);
VXQ_API int32_t TqmLinkFromBus(int32_t slot, int32_t ch);
VXQ_API int32_t TqmLinkFromBusEx(int32_t slot, int32_t ch, int32_t volume);
VXQ_API int32_t TqmUnLinkFromBus(int32_t slot, int32_t ch);

/* ch1 hears what the recording line ch2 plays (its play volume set). */
VXQ_API int32_t TqmListenToPlay(int32_t ch1, int32_t volume, int32_t ch2);
VXQ_API int32_t TqmUnListenToPlay(int32_t ch1, int32_t ch2);

/* Every link of ch: its conference group left, every listener and every
 * talker unlinked. */
VXQ_API int32_t TqmClearChBusLink(int32_t ch);

VXQ_EXTERN_C_END

#endif
