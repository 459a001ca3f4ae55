// The tapped-line exports: display and digit keys (from the built-in
// decoding, or from the module path on channels whose module messages
// drive it), raw injection, the tap's mixer and the line quality.
#include "tap/tap_checks.h"

#include "vxq_j8/tap_api.h"

#include <cstring>

#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/config/debug_config.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/shared_word.h"
#include "tap/module_station_state.h"
#include "tap/station_events.h"
#include "tap/station_msg_route.h"

namespace vxq {

namespace {

constexpr uint8_t kRegisterCallbackType = 255;
constexpr uint16_t kInjectMax = 512;
constexpr int32_t kVolumeMin = -7;
constexpr int32_t kVolumeMax = 6;
constexpr char kOutOfRange[] = "Parameter out of range!";

bool ModulePath(const ChannelRecord* ch) { return (ch->WqnTap.WqnDecoderMode & kModeModuleState) != 0; }

// The channel of a ZAD export: API open, channel valid, a tapped station.
ChannelRecord* TapCh(ApiCall& call, uint32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(int32_t(ch))) return nullptr;
  ChannelRecord* r = AppChannel(int32_t(ch));
  return CheckWqnTapCh(r, 1) != 0 ? r : nullptr;
}

// "return=%d" for an empty text, else the text after it.
int32_t TextResult(ApiCall& call, int32_t length, const char* text) {
  if (length < 1) return call.ReturnInt(length);
  call.Finish("return=%d: CharSet=%s", length, text);
  return length;
}

// The display and key exports: the text copied under the pair's lock.
int32_t TextExport(ApiCall& call, uint32_t ch, char* buffer, int32_t (*copy)(ChannelRecord*, char*)) {
  ChannelRecord* r = TapCh(call, ch);
  if (r == nullptr) return -1;
  if (buffer == nullptr) return call.Fail(ERR_PARAM, "buffer must not be NULL!");
  int32_t length;
  {
    plat::CriticalSectionGuard hold(TapPairLockOf(r));
    length = copy(r, buffer);
  }
  return TextResult(call, length, buffer);
}

// The line-quality getters: the board's report, or -1 with the last error as it was.
int32_t QualityResult(ApiCall& call, uint32_t ch, uint32_t capability, const uint8_t WqnTapFields::*field) {
  if (!call.CheckOpen() || !call.CheckCh(int32_t(ch))) return -1;
  ChannelRecord* r = AppChannel(int32_t(ch));
  if (HwQuery(r->Board, int32_t(r->BoardCh), capability) == 0) return call.ReturnError();
  const int32_t value = LoadShared(r->WqnTap.*field);
  call.Finish("return=OK");
  return value;
}

}  // namespace

uint32_t CheckWqnTapCh(ChannelRecord* ch, uint32_t report) {
  const uint32_t capability = ch->WqnTap.WqnTapCapability;
  if (capability == 0 && report != 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Unsupported operation! \"Ch=%d\"", ch->AppCh);
    if (ApiLogOn()) LogChReturnError(ch->AppCh);
  }
  return capability;
}

uint32_t SetZADMixerVolume(ChannelRecord* ch, int32_t mixer, int32_t volume1, int32_t volume2) {
  const auto inRange = [](int32_t v) { return v >= kVolumeMin && v <= kVolumeMax; };
  if (mixer >= 2 || !inRange(volume1) || !inRange(volume2)) {
    SetLastError(ERR_PARAM, kOutOfRange);
    return 0;
  }
  HwSetDTRCMixerVolume(ch->Board, int32_t(ch->BoardCh), mixer, volume1, volume2);
  return 1;
}

uint32_t GetZADMixerVolume(ChannelRecord* ch, int32_t mixer, int32_t* volume1, int32_t* volume2) {
  if (mixer >= 2) {
    SetLastError(ERR_PARAM, kOutOfRange);
    return 0;
  }
  HwGetDTRCMixerVolume(ch->Board, int32_t(ch->BoardCh), mixer, volume1, volume2);
  return 1;
}

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t ZADGetLCDStr(uint32_t ch, char* buffer) {
  ApiCall call(ChLine(int32_t(ch)), "<API> ZADGetLCDStr(%d, 0x%08lx): ", int32_t(ch),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  return TextExport(call, ch, buffer, [](ChannelRecord* r, char* out) -> int32_t {
    return ModulePath(r) ? GetModuleLcdStr(r, out) : GetDecodedLcdStr(r, out);
  });
}

extern "C" VXQ_API char* ZADGetLCDStrA(uint32_t ch) {
  ApiCall call(ChLine(int32_t(ch)), "<API> ZADGetLCDStrA(%d): ", int32_t(ch));
  ChannelRecord* r = TapCh(call, ch);
  if (r == nullptr) return nullptr;
  return const_cast<char*>(ModulePath(r) ? GetModuleLcdPtr(r) : GetDecodedLcdPtr(r));
}

extern "C" VXQ_API int32_t ZADGetDKeyStr(uint32_t ch, char* buffer) {
  ApiCall call(ChLine(int32_t(ch)), "<API> ZADGetDKeyStr(%d, 0x%08lx): ", int32_t(ch),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  return TextExport(call, ch, buffer, [](ChannelRecord* r, char* out) -> int32_t {
    return ModulePath(r) ? GetModuleDKeyStr(r, out) : GetDecodedDKeyStr(r, out);
  });
}

extern "C" VXQ_API int32_t ZADClearDKeyStr(uint32_t ch) {
  ApiCall call(ChLine(int32_t(ch)), "<API> ZADClearDKeyStr(%d): ", int32_t(ch));
  ChannelRecord* r = TapCh(call, ch);
  if (r == nullptr) return -1;
  {
    plat::CriticalSectionGuard hold(TapPairLockOf(r));
    if (ModulePath(r)) {
      ClearModuleDKeyStr(r);
    } else {
      ClearDecodedDKeyStr(r);
    }
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t ZADSendRawData2J8(uint32_t ch, uint8_t type, uint16_t length, const void* data) {
  ApiCall call(ChLine(int32_t(ch)), "<API> ZADSendRawData(%d, 0x%08lx, 0x%08lx, 0x%08lx): ", int32_t(ch),
               static_cast<unsigned long>(type), static_cast<unsigned long>(length),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)));
  ChannelRecord* r = TapCh(call, ch);
  if (r == nullptr) return -1;
  if (OutputZADRawData != kZadRawDataOn) return call.ReturnInt(0);
  if (type == kRegisterCallbackType) {
    WqnRawDataCallback.store(reinterpret_cast<ZADRawDataCallback>(const_cast<void*>(data)), std::memory_order_release);
    return call.ReturnInt(1);
  }
  if (length == 0 || length > kInjectMax) return call.ReturnInt(1);
  if (data == nullptr) return call.Fail(ERR_PARAM, kOutOfRange);
  BoardMsg msg;
  msg.type = type;
  msg.channel = uint16_t(r->BoardCh);
  msg.length = length;
  std::memcpy(msg.data, data, length);
  OnWqnStationMsg(BoardTable[r->Board], msg);
  return call.ReturnInt(1);
}

extern "C" VXQ_API int32_t ZADSetMixerVolume(uint32_t ch, uint32_t mixer, int32_t volume1, int32_t volume2) {
  ApiCall call(ChLine(int32_t(ch)), "<API> ZADSetMixerVolume(%d, %d, %d, %d): ", int32_t(ch), int32_t(mixer), volume1,
               volume2);
  ChannelRecord* r = TapCh(call, ch);
  if (r == nullptr) return -1;
  if (SetZADMixerVolume(r, 0, volume1, volume2) == 0) return call.ReturnError();
  return call.Ok();
}

extern "C" VXQ_API int32_t ZADGetMixerVolume(uint32_t ch, uint32_t mixer, int32_t* volume1, int32_t* volume2) {
  ApiCall call(ChLine(int32_t(ch)), "<API> ZADGetMixerVolume(%d, %d, 0x%08lx, 0x%08lx): ", int32_t(ch),
               int32_t(mixer), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(volume1)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(volume2)));
  ChannelRecord* r = TapCh(call, ch);
  if (r == nullptr) return -1;
  if (volume1 == nullptr || volume2 == nullptr) return call.Fail(ERR_PARAM, kOutOfRange);
  if (GetZADMixerVolume(r, 0, volume1, volume2) == 0) return call.ReturnError();
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetWqnChSNRofUplink(uint32_t ch) {
  ApiCall call(ChLine(int32_t(ch)), "<API> TqmGetWqnChSNRofUplink(%d): ", int32_t(ch));
  return QualityResult(call, ch, HWCAP_TAP_SIGNAL_QUALITY, &WqnTapFields::UplinkSnr);
}

extern "C" VXQ_API int32_t TqmGetWqnChSNRofDownlink(uint32_t ch) {
  ApiCall call(ChLine(int32_t(ch)), "<API> TqmGetWqnChSNRofDownlink(%d): ", int32_t(ch));
  return QualityResult(call, ch, HWCAP_TAP_SIGNAL_QUALITY, &WqnTapFields::DownlinkSnr);
}

extern "C" VXQ_API int32_t TqmGetWqnChVoltageState(uint32_t ch) {
  ApiCall call(ChLine(int32_t(ch)), "<API> TqmGetWqnChVoltageState(%d): ", int32_t(ch));
  return QualityResult(call, ch, HWCAP_TAP_LINE_VOLTAGE, &WqnTapFields::VoltageState);
}
