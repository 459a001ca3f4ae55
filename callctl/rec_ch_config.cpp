#include "callctl/rec_ch_config.h"

namespace vxq {

uint32_t PrerecordEnable = 0;
uint32_t PrerecordMode = 0;
uint32_t PrerecordInsertTime = 500;
uint16_t OffLineSet = 5;
uint16_t OffLineDetermineTicks = 25;
uint32_t RecChClearRingDelayTicks = 0;
uint32_t LineOncnt = 25;
uint16_t Mp3IsOnlyRead = 1;
uint8_t JudgeLineVoltage = 15;
uint32_t EnablePulseKeyDetect = 0;
uint32_t PrerecordCodec = 6;
uint16_t MaxRecChFlashFilterTicks = 25;

}  // namespace vxq
