#include "tap/station_decode.h"

#include <atomic>
#include <cstring>

#include "frame/api/app_channel_check.h"
#include "frame/tables/board_table.h"
#include "tap/station_decoders.h"
#include "tap/station_events.h"
#include "tap/station_msg_route.h"

namespace vxq {

namespace {

std::atomic<StationDecoder> g_override{nullptr};

constexpr uint16_t kAnyPhone = 0;

constexpr uint16_t Phones(std::initializer_list<int> phones) {
  uint16_t mask = 0;
  for (int p : phones) mask = uint16_t(mask | (1u << p));
  return mask;
}

// The decoder of each PBX type and phone type; null rules: the shared part
// alone (status and voice activity).
struct DecoderRow {
  uint16_t pbx;
  uint16_t phones;  // one bit per phone type; kAnyPhone: every one
  StationDecoder rules;
};

constexpr DecoderRow kDecoders[] = {
    {0, Phones({0}), DecodePbx0Phone0},
    {0, Phones({1}), DecodePbx0Phone1},
    {0, Phones({2}), DecodePbx0Phone2},
    {0, Phones({3}), DecodePbx0Phone3},
    {0, Phones({4}), DecodePbx0Phone4},
    {1, Phones({0}), DecodePbx1Phone0},
    {1, Phones({1}), DecodePbx1Phone1},
    {1, Phones({2}), DecodePbx1Phone2},
    {1, Phones({3}), DecodePbx1Phone3},
    {1, Phones({4}), DecodePbx1Phone4},
    {1, Phones({5}), DecodePbx1Phone5},
    {2, kAnyPhone, DecodePbx2},
    {3, kAnyPhone, DecodePbx3},
    {5, Phones({0, 9}), DecodePbx5Phone0},
    {5, Phones({1}), DecodePbx5Phone1},
    {5, Phones({2}), DecodePbx5Phone2},
    {5, Phones({3}), DecodePbx5Phone3},
    {6, kAnyPhone, DecodePbx6},
    {7, Phones({0, 1}), DecodePbx7},
    {8, kAnyPhone, DecodePbx8},
    {9, kAnyPhone, DecodePbx9},
    {10, Phones({0}), DecodePbx10Phone0},
    {10, Phones({1}), DecodePbx10Phone1},
    {10, Phones({2}), DecodePbx10Phone2},
    {10, Phones({3}), DecodePbx10Phone3},
    {11, Phones({1}), DecodePbx11Phone1},
    {12, Phones({0}), DecodePbx12Phone0},
    {12, Phones({1}), DecodePbx12Phone1},
    {13, Phones({0}), DecodePbx13Phone0},
    {13, Phones({1}), DecodePbx13Phone1},
    {13, Phones({2}), DecodePbx13Phone2},
    {14, Phones({0}), DecodePbx14Phone0},
    {15, kAnyPhone, DecodePbx15},
    {16, kAnyPhone, DecodePbx16},
    {17, kAnyPhone, DecodePbx17},
    {18, kAnyPhone, DecodePbx18},
    {19, kAnyPhone, DecodePbx19},
    {20, kAnyPhone, DecodePbx20},
    {29, kAnyPhone, DecodePbx29},
};

const DecoderRow* FindDecoder(uint16_t pbx, uint8_t phone) {
  for (const DecoderRow& row : kDecoders) {
    if (row.pbx != pbx) continue;
    if (row.phones == kAnyPhone || (phone < 16 && (row.phones & (1u << phone)) != 0)) return &row;
  }
  return nullptr;
}

// What the family's framing leaves of an uplink or downlink message.
struct TrimRule {
  uint16_t pbx;
  uint16_t minLength;  // shorter messages are dropped
  int16_t firstByte;   // the rule applies when data[0] is this; -1 any
  uint8_t skip;        // leading bytes left out
  uint8_t cut;         // bytes the length loses
};

constexpr TrimRule kTrimRules[] = {
    {1, 3, 0x80, 2, 3},
    {1, 3, -1, 1, 2},
    {3, 3, -1, 0, 2},
    {10, 4, -1, 1, 3},
    {12, 2, -1, 2, 2},
};

// Board models that put one byte in front of every PBX type 8 message.
bool SkipsPbx8Byte(const BoardRecord& board) {
  if (board.IdentityWordValid == 0) return false;
  const uint32_t model = BoardModelCode(board.IdentityWord);
  return model == 105 || model == 110 || model == 139 || model == 140;
}

// The message as the decoder reads it.
struct Working {
  uint8_t type;
  uint16_t length;
  const uint8_t* data;
  // The PBX type 8 skip keeps the length: the byte past the message is read
  // as 0 rather than from beyond it.
  uint8_t shifted[HW_BOARD_MSG_DATA_MAX + 1];
};

// False when the family's framing drops the message.
bool Trim(const BoardRecord& board, uint16_t pbx, Working& w) {
  if (pbx == 8) {
    if (SkipsPbx8Byte(board) && w.length > 0) {
      std::memcpy(w.shifted, w.data + 1, w.length - 1u);
      w.shifted[w.length - 1u] = 0;
      w.data = w.shifted;
    }
    return true;
  }
  if (w.type != kStationUplinkMsg && w.type != kStationDownlinkMsg) return true;
  for (const TrimRule& r : kTrimRules) {
    if (r.pbx != pbx) continue;
    if (w.length < r.minLength) return false;
    if (r.firstByte >= 0 && w.data[0] != r.firstByte) continue;
    w.data += r.skip;
    w.length = uint16_t(w.length - r.cut);
    return true;
  }
  return true;
}

// The part of every decoder that reads link status and voice activity; the
// family rules read the uplink and downlink.
void RunDecoder(StationDecoder rules, ChannelRecord* ch, const Working& w) {
  if (StationDecoder over = g_override.load(std::memory_order_acquire)) {
    over(ch, w.type, w.length, w.data);
    return;
  }
  switch (w.type) {
    case kStationStatusMsg:
      if (w.length < 1) return;
      switch (w.data[0] & 3) {
        case 0:
          ApplyStationEvent(ch, SE_ONLINE, w.length, w.data);
          break;
        case 1:
          ApplyStationEvent(ch, SE_SIGNAL_ERROR, w.length, w.data);
          break;
        case 3:
          ApplyStationEvent(ch, SE_OFFLINE, w.length, w.data);
          break;
        default:
          break;
      }
      return;
    case kStationVoxMsg:
      if (w.length < 1) return;
      if (w.data[0] == 1) ApplyStationEvent(ch, SE_VOX_ON, w.length, w.data);
      if (w.data[0] == 0) ApplyStationEvent(ch, SE_VOX_OFF, w.length, w.data);
      return;
    case kStationUplinkMsg:
    case kStationDownlinkMsg:
      if (rules != nullptr) rules(ch, w.type, w.length, w.data);
      return;
    default:
      return;
  }
}

// PBX type 2: the record of the call a Q.931 call reference c belongs to,
// claiming it where the rules say; null when no record takes it.
ChannelRecord* Claim(ChannelRecord* rec, int32_t state, uint8_t ref) {
  rec->WqnDecoded.PairState = state;
  rec->WqnDecoded.PairRef = ref;
  return rec;
}

ChannelRecord* ChoosePairRecord(ChannelRecord* own, ChannelRecord* partner, uint8_t c, bool uplink) {
  const WqnDecodedState& o = own->WqnDecoded;
  const WqnDecodedState& p = partner->WqnDecoded;
  if (c == 0x81 || c == 0x82) {
    // The answering side's reference: the record whose call began on the other direction.
    const uint8_t r = c & 0x0F;
    const int32_t begun = uplink ? 1 : -1;
    if (o.PairState == begun && o.PairRef == r) return own;
    if (p.PairState == begun && p.PairRef == r) return partner;
    return nullptr;
  }
  if (c != 1 && c != 2) return nullptr;
  switch (o.PairState) {
    case 0:
      if (uplink) {
        if (p.PairState == -1 && p.PairRef == c) return partner;
        if (p.PairState == 0) return Claim(own, -1, c);
      } else {
        if (p.PairState == 0) return Claim(own, 1, c);
        if (p.PairState == 1 && p.PairRef == c) return partner;
      }
      return nullptr;
    case -1:
      if (uplink) {
        if (o.PairRef == c) return own;
        if (p.PairState == -1) return partner;
        if (p.PairState == 0) return Claim(partner, -1, c);
      } else {
        if (p.PairState == 0) return Claim(partner, 1, c);
        if (p.PairState == 1) return partner;
      }
      return nullptr;
    case 1:
      if (uplink) {
        if (p.PairState == -1) return partner;
        if (p.PairState == 0) return Claim(partner, -1, c);
      } else {
        if (o.PairRef == c) return own;
        if (p.PairState == 0) return Claim(partner, 1, c);
        if (p.PairState == 1) return partner;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

void DecodePaired(BoardRecord& board, uint32_t boardCh, StationDecoder rules, const Working& w) {
  ChannelRecord* own = &board.ChArray[boardCh];
  if (w.length <= 1) {
    RunDecoder(rules, own, w);
    return;
  }
  // Two calls share an even channel and the one above it; an odd channel's
  // own messages, and an even channel without a partner, carry none.
  if ((boardCh & 1) != 0 || boardCh + 1 >= board.ChCount) return;
  ChannelRecord* partner = own + 1;
  const bool uplink = w.type == kStationUplinkMsg;
  if (!uplink && w.type != kStationDownlinkMsg) return;
  for (uint32_t i = 2; i + 2 < w.length; ++i) {
    if (w.data[i] != 0x08 || w.data[i + 1] != 0x01) continue;
    ChannelRecord* rec = ChoosePairRecord(own, partner, w.data[i + 2], uplink);
    if (rec != nullptr) RunDecoder(rules, rec, w);
  }
}

}  // namespace

void ResetWqnDecodeState(uint32_t board) {
  BoardRecord& rec = BoardTable[board];
  if (rec.ChArray == nullptr) return;
  for (uint32_t c = 0; c < rec.ChCount; ++c) {
    ChannelRecord& ch = rec.ChArray[c];
    if ((ch.WqnTap.WqnDecoderMode & (kModeBuiltin | kModeDrivesState)) != 0) ch.WqnDecoded = WqnDecodedState{};
  }
}

bool HasStationDecoder(uint16_t pbxType, uint8_t phoneType) { return FindDecoder(pbxType, phoneType) != nullptr; }

void SetStationDecoderOverride(StationDecoder fn) { g_override.store(fn, std::memory_order_release); }

void DecodeStationMsg(BoardRecord& board, const BoardMsg& msg) {
  if (board.ChArray == nullptr || msg.channel >= board.ChCount || msg.length > HW_BOARD_MSG_DATA_MAX) return;
  const ChannelRecord& ch = board.ChArray[msg.channel];
  const DecoderRow* row = FindDecoder(ch.PBXType, ch.PhoneType);
  if (row == nullptr) return;
  Working w;
  w.type = msg.type;
  w.length = msg.length;
  w.data = msg.data;
  if (!Trim(board, ch.PBXType, w)) return;
  if (ch.PBXType == 2) {
    DecodePaired(board, msg.channel, row->rules, w);
    return;
  }
  uint32_t target = msg.channel;
  // Phone type 1 sets of PBX type 5 use two channels; the even one holds the state.
  if (ch.PBXType == 5 && ch.PhoneType == 1 && (target & 1) != 0) --target;
  RunDecoder(row->rules, &board.ChArray[target], w);
}

}  // namespace vxq
