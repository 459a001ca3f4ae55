// What board hot-plug needs of subsystems that are not built yet: each does
// the least, so a board comes back with what the built subsystems restore.
// Their own files replace these.
#include "board/hotplug_seams.h"

#include "frame/channel_record.h"
#include "signal/dtmf_tx.h"
#include "signal/tx_tone.h"
#include "signal/voice_detect.h"
#include "voice/play_control.h"

namespace vxq {

uint32_t BoardHasSs1Link(uint32_t) { return 0; }
void Ss1OnBoardRestart(uint32_t) {}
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
