// The FSK sending exports: the modulator's settings, the framing of bytes
// into a bit stream, and a channel's send.
#include "frame/api/api_call.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "signal/fsk_tx.h"
#include "voice/play_control.h"
#include "voice/play_engine.h"
#include "vxq_j8/fsk_api.h"

namespace vxq {

namespace {

bool ModulatorArgsOk(int32_t f0, int32_t f1, int32_t baud, int32_t amp) {
  auto rate = [](int32_t v) { return v >= 300 && v <= 3400; };
  return rate(f0) && rate(f1) && rate(baud) && amp >= 0 && amp <= 255;
}

ChannelRecord* FskChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (CheckPlayCap(r) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}

// The largest stream whose bit count still fits the result.
constexpr int64_t kMaxFramedBits = 0x7FFFFFF0;

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmSetFskPara(int32_t nFreqBit0, int32_t nFreqBit1, int32_t nBaudrate, int32_t nMdlAmp) {
  ApiCall call(PlainLine(), "<API> TqmSetFskPara(%d, %d, %d, %d): ", nFreqBit0, nFreqBit1, nBaudrate, nMdlAmp);
  if (!call.CheckOpen()) return -1;
  if (!ModulatorArgsOk(nFreqBit0, nFreqBit1, nBaudrate, nMdlAmp)) return call.Fail(ERR_PARAM, "Parameter out of range!");
  SetupFskModulator(nFreqBit0, nFreqBit1, nBaudrate, nMdlAmp);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetFskPara(int32_t* pnFreqBit0, int32_t* pnFreqBit1, int32_t* pnBaudrate,
                                         int32_t* pnMdlAmp) {
  ApiCall call(PlainLine(), "<API> TqmGetFskPara(0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx): ", (unsigned long)pnFreqBit0,
               (unsigned long)pnFreqBit1, (unsigned long)pnBaudrate, (unsigned long)pnMdlAmp);
  if (!call.CheckOpen()) return -1;
  if (pnFreqBit0 == nullptr || pnFreqBit1 == nullptr || pnBaudrate == nullptr || pnMdlAmp == nullptr) {
    return call.Fail(ERR_PARAM, "Invalid parameter!");
  }
  const std::shared_ptr<const FskTable> t = CurrentFskTable();
  *pnFreqBit0 = t->FreqBit0;
  *pnFreqBit1 = t->FreqBit1;
  *pnBaudrate = t->Baudrate;
  *pnMdlAmp = t->MdlAmp;
  call.Finish("return=OK:  F_bit0=%d, F_bit1=%d, Baudrate=%d, MdlAmp=%d", t->FreqBit0, t->FreqBit1, t->Baudrate,
              t->MdlAmp);
  return 0;
}

extern "C" VXQ_API int32_t TqmTransFskData(const uint8_t* pbData, int32_t nDataLen, int32_t nSeizureBits,
                                           int32_t nMarkBits, uint8_t* pbBits) {
  ApiCall call(PlainLine(), "<API> TqmTransFskData(0x%08lx, %d, %d, %d, 0x%08lx): ", (unsigned long)pbData, nDataLen,
               nSeizureBits, nMarkBits, (unsigned long)pbBits);
  // A null buffer or a negative count would be written through or past.
  if (pbBits == nullptr || (pbData == nullptr && nDataLen != 0) || nDataLen < 0 || nSeizureBits < 0 ||
      nMarkBits < 0 || int64_t(nSeizureBits) + nMarkBits + 10 * int64_t(nDataLen) + 16 > kMaxFramedBits) {
    return call.Fail(ERR_PARAM, "Invalid parameter!");
  }
  const uint32_t bits = TransFskData(pbData, uint32_t(nDataLen), uint32_t(nSeizureBits), uint32_t(nMarkBits), pbBits);
  return int32_t(call.ReturnUInt(bits));
}

extern "C" VXQ_API int32_t TqmStartSendFSK(int32_t ch, const uint8_t* pbBits, uint32_t dwBits) {
  ApiCall call(ChLine(ch), "<API> TqmStartSendFSK(%d, 0x%08lx, %u): ", ch, (unsigned long)pbBits, dwBits);
  ChannelRecord* r = FskChannel(call, ch);
  if (r == nullptr) return -1;
  if (CheckChOutputIdle(r, OUTPUT_FOR_PLAY) == 0) return call.ReturnError();
  if (dwBits == 0) return call.Ok();
  if (pbBits == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  plat::CriticalSectionGuard guard(r->Play.ChLock);
  if (StartFskSend(r, pbBits, dwBits) == 0) return call.ReturnError();
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmCheckSendFsk(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmCheckSendFsk(%d): ", ch);
  ChannelRecord* r = FskChannel(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(IsSendingFsk(r)));
}

extern "C" VXQ_API int32_t TqmStopSendFsk(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopSendFsk(%d): ", ch);
  ChannelRecord* r = FskChannel(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard guard(r->Play.ChLock);
  if (StopSendFsk(r) == 0) return call.ReturnError();
  return call.Ok();
}
