// TqmISDNGetStatus: the LAPD status words and command of a link.
#include <cstdint>

#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/api_call.h"
#include "frame/tables/shared_word.h"
#include "vxq_j8/isdn_api.h"

namespace vxq {
namespace {

unsigned Address(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

void Store(uint32_t* out, uint32_t value) {
  if (out != nullptr) *out = value;
}

}  // namespace
}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmISDNGetStatus(int32_t pcm, uint32_t* status3, uint32_t* status2, uint32_t* status1,
                                            uint32_t* cmdLow, uint32_t* cmdHigh) {
  ApiCall call(PlainLine(), "<API> TqmISDNGetStatus(%d, %x, %x, %x, %x, %x): ", pcm, Address(status3),
               Address(status2), Address(status1), Address(cmdLow), Address(cmdHigh));
  if (!call.CheckOpen() || CheckPcmNumber(uint32_t(pcm)) == 0) return -1;
  if (CheckIsdnApiOpen() == 0) return call.ReturnError();
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  uint8_t cmd[4];
  for (int i = 0; i < 4; ++i) cmd[i] = LoadShared(r.LapdCommand[i]);
  Store(status3, LoadShared(r.LapdStatus[2]));
  Store(status2, LoadShared(r.LapdStatus[1]));
  Store(status1, LoadShared(r.LapdStatus[0]));
  Store(cmdLow, uint32_t(cmd[0] | (cmd[1] << 8)));
  Store(cmdHigh, uint32_t(cmd[2] | (cmd[3] << 8)));
  return call.Ok();
}
