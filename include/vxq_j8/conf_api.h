/* Conference groups: create and free groups, join and leave them, contacts
 * and listening volumes, and what the configuration, the groups, their
 * members and a channel's place in a conference are. The boards mix; every
 * 8 ms the driver chooses who of each group is heard (at most six, by join
 * mode, voice detection and voice energy).
 *
 * Join modes: 0 always heard, 1 heard while voice is detected (loudest
 * first), 2 listen only, 3 always heard (background voice, placed by
 * [SystemConfig] BackgroundVoicePriority), 4 the loudest whether voice is
 * detected or not, 5 as 1 but chosen last.
 *
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg). A limit of -1 takes the configured default;
 * MaxSilenceTime is given in seconds. */
#ifndef VXQ_J8_CONF_API_H
#define VXQ_J8_CONF_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

enum {
  CONF_JOIN_ALWAYS = 0,
  CONF_JOIN_VOICE = 1,
  CONF_JOIN_LISTEN = 2,
  CONF_JOIN_BACKGROUND = 3,
  CONF_JOIN_ENERGY = 4,
  CONF_JOIN_VOICE_LAST = 5
};

/* The new group's id (the lowest free one), or -1. */
VXQ_API int32_t TqmCreateConfGroup(int32_t maxMember, int32_t maxSpeaker, int32_t maxSpeaking, int32_t maxSilenceTime);
VXQ_API int32_t TqmFreeConfGroup(int32_t groupId);
/* joinMode: only the low 16 bits count; mixerVolume -6..6; create != 0
 * creates a group id not yet registered; leave != 0 first leaves the
 * channel's current group. */
VXQ_API int32_t TqmJoinConfGroup(int32_t groupId, int32_t ch, int32_t joinMode, int32_t mixerVolume, int32_t create,
                                 int32_t leave);
/* The board's own result (any value but -1 is success). */
VXQ_API int32_t TqmSetContactInConf(int32_t groupId, int32_t chA, int32_t chB, int32_t flag);
VXQ_API int32_t TqmExitConfGroup(int32_t ch, int32_t freeIfEmpty);
/* The configured defaults (MaxSilenceTime in seconds); returns ConfMaxGroup. */
VXQ_API int32_t TqmGetConfCfgInfo(uint16_t* maxMember, uint16_t* maxSpeaker, uint16_t* maxSpeaking,
                                  uint16_t* maxSilenceTime);
/* The number of registered groups. */
VXQ_API int32_t TqmGetTotalConfGroup(void);
/* Copies the registered ids; ids must have room for TqmGetTotalConfGroup(). */
VXQ_API int32_t TqmGetConfGrpId(uint32_t* ids);
/* 1 registered, 0 not. */
VXQ_API int32_t TqmValidateGrpId(int32_t groupId);
/* volume -7..6; a volume out of range returns -1 and sets no error. */
VXQ_API int32_t TqmSetListenVlmInConf(int32_t ch, int32_t volume);
/* The group's limits; MaxSilenceTime here in 8-ms ticks. */
VXQ_API int32_t TqmGetConfGrpCfgInfo(int32_t groupId, uint16_t* maxMember, uint16_t* maxSpeaker, uint16_t* maxSpeaking,
                                     uint16_t* maxSilenceTime);
VXQ_API int32_t TqmGetConfGrpInfo(int32_t groupId, uint16_t* totalMember, uint16_t* totalSpeaker,
                                  uint16_t* totalSpeaking);
/* Member ids in join order; ids must have room for TotalMember. */
VXQ_API int32_t TqmGetConfGrpMmbrId(int32_t groupId, uint32_t* ids);
/* silence: seconds since the member's voice was last detected. */
VXQ_API int32_t TqmGetConfGrpMmbrInfo(int32_t groupId, int32_t memberId, uint32_t* ch, uint16_t* joinMode,
                                      uint16_t* speaking, uint32_t* silence);
/* Any pointer may be null. */
VXQ_API int32_t TqmGetConfChInfo(int32_t ch, uint32_t* groupId, uint32_t* memberId, uint16_t* joinMode,
                                 uint16_t* speaking, uint32_t* silence);

VXQ_EXTERN_C_END

#endif
