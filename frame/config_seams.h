// Readers and services of subsystems that are not built yet, called by the
// configuration readers. Each answers as its subsystem would with nothing
// configured; the subsystem's own files replace these when it arrives.
#pragma once

#include <cstdint>

namespace vxq {

// Analog station flash time ([SystemConfig] MaxLocalFlashTime): callctl/station.h.
bool ReadLocalFlashTime(const char* file);
// Recording-line keys of [SystemConfig]: callctl/rec_ch_config.h.
bool ReadRecChConfig(const char* file);
// Conference keys of [SystemConfig]: switching/conf_group.h.
bool ReadConfConfig(const char* file);
// [SS1Config]: the E1/T1 trunks' (e1/e1_seams.cpp).
bool ReadSs1Config(const char* file);
// [FSKConfig]: signal/fsk_tx.h.
bool ReadFskConfig(const char* file);
// [Fax]; its result never stops the start.
bool ReadFaxConfig(const char* file);

}  // namespace vxq
