// A board plugged in again gets back what the built engines keep of the
// application's settings.
#include "board/hotplug_restore.h"

#include "frame/tables/channel_record.h"
#include "signal/dtmf_tx.h"
#include "signal/tx_tone.h"
#include "signal/voice_detect.h"
#include "voice/play_control.h"

namespace vxq {

void RereadSignalCapabilities(ChannelRecord*) {}

// The tone parameters and DTMF times the application set go back to the
// board; the analyser's and barge-in settings wait for their engines.
void ReapplySignalSettings(ChannelRecord* ch) {
  const TxToneBlock& tone = ch->TxTone;
  if (tone.SettableCap != 0) SetTxTonePara(ch, tone.F1, tone.Volume1, tone.F2, tone.Volume2);
  if (ch->TxDtmfCap != 0 && (ch->TxDtmf.OnTime != 0 || ch->TxDtmf.OffTime != 0))
    SetTxDtmfPara(ch, ch->TxDtmf.OnTime, ch->TxDtmf.OffTime);
  ReapplyVoiceDetect(ch);
}

// The play part is voice play's; the record settings and the echo state follow with their engines.
void ReapplyVoiceSettings(ChannelRecord* ch) { ReapplyPlaySettings(ch); }

}  // namespace vxq
