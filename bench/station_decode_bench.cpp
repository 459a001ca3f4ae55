// Cost of the tapped-station path: one raw station message through
// OnWqnStationMsg and the built-in decoding of a channel whose decoding
// drives its call state (per decoder family, over a whole call), and the
// ring-off timeout's tick over 240 tapped channels (PBX type 6 sets on a
// class-15 board). Event output is off: this measures the decoding, not
// the queue.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "tap/station_msg_route.h"
#include "tap/wqn_channels.h"

namespace {

// A board of tapped channels of one PBX type and phone type.
struct TapBoard {
  TapBoard(uint32_t channels, uint16_t pbx, uint8_t phone) {
    vxq::ClearBoardTable();
    records = std::make_unique<vxq::ChannelRecord[]>(channels);
    for (uint32_t c = 0; c < channels; ++c) {
      vxq::ChannelRecord& r = records[c];
      r.BoardCh = c;
      r.AppCh = int32_t(c);
      r.ChType = vxq::WQN_CH;
      r.BoardModelClass = 15;
      r.CallData = &r.OwnCallData;
      r.CallData->ChState = 8;
      r.PBXType = pbx;
      r.PhoneType = phone;
      r.WqnTap.WqnTapCapability = 1;
      r.WqnTap.WqnDecoderMode = 0x05;
    }
    vxq::BoardRecord& b = vxq::BoardTable[0];
    b.ChCount = channels;
    b.ChArray = records.get();
    b.BoardState.store(vxq::BOARD_USABLE);
    b.WqnChState = 1;
  }
  ~TapBoard() { vxq::ClearBoardTable(); }
  std::unique_ptr<vxq::ChannelRecord[]> records;
};

struct Line {
  uint8_t type;
  std::vector<uint8_t> data;
};

std::vector<BoardMsg> Messages(const std::vector<Line>& lines) {
  std::vector<BoardMsg> out;
  for (const Line& l : lines) {
    BoardMsg m{};
    m.type = l.type;
    m.channel = 0;
    m.length = uint16_t(l.data.size());
    std::memcpy(m.data, l.data.data(), l.data.size());
    out.push_back(m);
  }
  return out;
}

// A call on the line as the skeleton sees it: online, voice, silence,
// offline, with an uplink and a downlink between.
const std::vector<Line> kSkeletonCall = {
    {46, {0x00}}, {48, {0x10, 0x57}}, {49, {0x01}}, {47, {0x11, 0xD5}}, {49, {0x00}}, {46, {0x03}},
};

void BM_StationMessage(benchmark::State& state, uint16_t pbx, uint8_t phone, const std::vector<Line>* call) {
  TapBoard board(2, pbx, phone);
  std::vector<BoardMsg> msgs = Messages(*call);
  size_t i = 0;
  for (auto _ : state) {
    BoardMsg m = msgs[i];
    vxq::OnWqnStationMsg(vxq::BoardTable[0], m);
    if (++i == msgs.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_StationMessage, skeleton_pbx15, 15, 0, &kSkeletonCall);

// Whole calls of the decoder families: ring, display, answer, keys, end.
std::vector<uint8_t> Framed10(std::vector<uint8_t> data) {
  data.insert(data.begin(), 0xAA);
  data.insert(data.end(), {0xEE, 0xEE});
  return data;
}
std::vector<uint8_t> Framed1(std::vector<uint8_t> data) {
  data.insert(data.begin(), 0xAA);
  data.push_back(0xEE);
  return data;
}
std::vector<uint8_t> Framed3(std::vector<uint8_t> data) {
  data.insert(data.end(), {0xEE, 0xEE});
  return data;
}
std::vector<uint8_t> Padded(size_t zeros, std::vector<uint8_t> tail) {
  std::vector<uint8_t> data(zeros, 0);
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

const std::vector<Line> kPbx0Phone0Call = {
    {46, {0x00}}, {48, {0x0B, 0x03, 0x21, 0x05, 0x01, 0x02, 0x29, 0x06}}, {48, {0x27, 0x00, 0x00, '2', '0', '0', '1'}},
    {47, {0x01}}, {48, {0x29, 0x01}}, {47, {0x03, 0x05}}, {47, {0x02}}, {48, {0x0B, 0x02, 0x29, 0x00}},
};
const std::vector<Line> kPbx0Phone1Call = {
    {46, {0x00}}, {48, {0x0B, 0x07, 0x4F, 0x01, 0, 0, 0, 0, 0}}, {48, {0x0B, 0x08, 0, 0, 0, 0, 0, 0x48, 0x01, '2'}},
    {48, {0x0B, 0x08, 0, 0, 0, 0, 0, 0x48, 0x01, '0'}}, {48, {0x0B, 0x02, 0x3F, 0x00}}, {47, {0x15, 0x04, 0x00, '5'}},
    {48, {0x0B, 0x06, 0, 0, 0, 0x10, 0x01, 0x00}},
};
const std::vector<Line> kPbx0Phone2Call = {
    {46, {0x00}}, {48, {0x02, 0, 0, 0, 0, 0, '*', 0, 0x1B, 0x07, 0, 0, 0, 0, 0, 0x01, 0}},
    {48, Padded(0, {0x02, 0, 0, 0, 0, 0, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0, 4, '2', '0', '0', '1'})},
    {48, {0x02, 0, 0, 0, 0, 0, 0x1A}}, {47, Padded(8, {0x05})}, {48, {0x05, 0, 0, 0, 0x02, ')', 0x00}},
};
const std::vector<Line> kPbx0Phone3Call = {
    {46, {0x00}}, {48, {0, 0, 0, 0, 3, '!', 0x01, 0x1D}}, {48, {0, 0, 0, 0, 9, 'S', 0x1E, 0x04, 0x05, 0, '2', '0', '0', '1'}},
    {48, {0, 0, 0, 0, 3, '!', 0x01, 0x17}}, {47, {0x05, 0, 0, '%', 0, '7'}}, {48, {0, 0, 0, 0, 4, 'P', 0, 0x01, 0x05}},
};
const std::vector<Line> kPbx0Phone4Call = {
    {46, {0x00}}, {48, {0x0B, 0x05, ')', 0, 0, 0, 0}}, {48, {0x0B, 0x06, 0x27, 0, '2', '0', '0', '1'}},
    {48, {0x0B, 0x02, '?', 0x01}}, {47, {0x03, 0x0A}}, {48, {0x0B, 0x02, ')', 0x00}},
};
const std::vector<Line> kPbx3Call = {
    {46, {0x00}}, {48, Framed3({0, 0, 0x80, 0x03, 0x01})}, {48, Framed3({0, 0, 0x83, 0x04, '2', '0', '0', '1'})},
    {48, Framed3({0, 0, 0x80, 0x20, 0x05})}, {47, Framed3({0, 0, 0x80, 0x02})}, {47, Framed3({0, 0, 0x80, 0x22, 0x0A})},
    {48, Framed3({0, 0, 0x80, 0x0E})},
};
const std::vector<Line> kPbx10Phone0Call = {
    {46, {0x00}}, {48, Framed10({0x55})}, {48, Framed10({0x43, 0, 3, 3, '2', '0', '0', '1', '5'})},
    {48, Framed10({0x40, 0x05, 0x01})}, {48, Framed10({0x54, 0x01})}, {47, Framed10({0x40, 0xCA})},
    {48, Framed10({0x54, 0x10})}, {48, Framed10({0x45, 0, 0, 24})},
};
const std::vector<Line> kPbx10Phone1Call = {
    {46, {0x00}}, {48, Framed10({0x3E, 0, 0, 0x51, 0xA2})}, {48, Framed10({0x3E, 0, 0, 0x80, 0xC3, 0, 0, '2', '0'})},
    {48, Framed10({0x3E, '0', '1', 0xA2})}, {48, Framed10({0x3E, 0, 0, 0x05, 0xA2})},
    {47, Framed10({0x3E, 0xFE, 0x00, '5', 0})}, {48, Framed10({0x3E, 0, 0, 0x2C, 0xA2})},
};
const std::vector<Line> kPbx10Phone2Call = {
    {46, {0x00}}, {48, Framed10(Padded(15, {0x51, 0xA2}))},
    {48, Framed10(Padded(15, {0x80, 0xC3, 0, 0, '2', '0', '0', '1', 0xA2}))},
    {48, Framed10(Padded(15, {0x9F, 0x02, 0xFE, 0x01, 0x02, 0xA2}))}, {47, Framed10(Padded(10, {0xFE, 0x00, '5', 0}))},
    {48, Framed10(Padded(15, {0x9F, 0x02, 0xFE, 0x01, 0xFE, 0xA2}))},
};
const std::vector<Line> kPbx11Phone1Call = {
    {46, {0x00}}, {48, {0xC1, 0, 0, 0, 1, 0x45}}, {48, {0, 0, 0, 0, 7, 0x40, 0x03, 0, '2', '0', '0', '1'}},
    {48, {0, 0, 0, 0, 3, 0x15, 0x2E, 0x03}}, {47, {0xC1, 0, 0, 0, 2, 0x05, 0x22}}, {48, {0, 0, 0, 0, 2, 0x24, 0x00}},
};
const std::vector<Line> kPbx2Call = {
    {46, {0x00}},
    {48, {0xAA, 0xBB, 0x08, 0x01, 0x01, 0x05, 0x6C, 0x06, 0x00, 0x80, 0x32, 0x30, 0x30, 0x31, 0xEE, 0xEE}},
    {48, {0xAA, 0xBB, 0x08, 0x01, 0x01, 0x07, 0xEE, 0xEE}},
    {47, {0xAA, 0xBB, 0x08, 0x01, 0x81, 0x7B, 0x70, 0x02, 0x80, 0x35, 0xEE, 0xEE}},
    {48, {0xAA, 0xBB, 0x08, 0x01, 0x01, 0x45, 0xEE, 0xEE}},
};
const std::vector<Line> kPbx6Call = {
    {46, {0x00}},
    {48, {0x55}},
    {48, {0x6A, 0x00, 0x80, 0x32, 0x30, 0x30, 0x31}},
    {48, {0x6A, 0x00, 0xC0, 0x41, 0x6A, 0x01, 0x02, 0x42}},
    {47, {0xCD}},
    {48, {0x4B}},
    {47, {0x85}},
    {48, {0x51}},
    {47, {0xCC}},
};
const std::vector<Line> kPbx8Call = {
    {46, {0x00}},
    {48, {0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0x01, 0xEE, 0xEE}},
    {47, {0x00, 0x00, 0x00, 0x00, 0x13, 0xEE, 0xEE}},
    {47, {0x00, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x05, 0xEE, 0xEE}},
    {47, {0x00, 0x00, 0x00, 0x00, 0x02, 0xEE, 0xEE}},
};
const std::vector<Line> kPbx9Call = {
    {46, {0x00}},
    {48, {0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0x01}},
    {47, {0x00, 0x00, 0x00, 0x00, 0x00, 0x13}},
    {47, {0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x0B}},
    {47, {0xFF, 0xFF}},
};
const std::vector<Line> kPbx16Call = {
    {46, {0x00}},
    {48, {0x85, 0xC0}},
    {48, {0x8E, 0x81}},
    {48, {0x8C, 0x32, 0x30, 0x30, 0x31}},
    {48, {0x81, 0xAF}},
    {47, {0xB5}},
    {48, {0x80, 0xAF}},
};
const std::vector<Line> kPbx17Call = {
    {46, {0x00}},
    {48, {0x72}},
    {48, {0x55}},
    {48, {0x0C}},
    {48, {0x32}},
    {48, {0x30}},
    {47, {0xE2}},
    {47, {0xE2}},
    {48, {0x72}},
    {48, {0x12}},
    {47, {0x74}},
    {47, {0x74}},
    {48, {0x72}},
    {48, {0x19}},
};
const std::vector<Line> kPbx18Call = {
    {46, {0x00}},
    {48, {0x55}},
    {47, {0xED}},
    {48, {0xC8}},
};
const std::vector<Line> kPbx19Call = {
    {46, {0x00}},
    {48, {0xE4}},
    {48, {0x00, 0x07, 0x32, 0x30, 0x30, 0x31, 0x00}},
    {48, {0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x00}},
    {47, {0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {48, {0xC8}},
    {47, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {48, {0xC0}},
};
const std::vector<Line> kPbx20Call = {
    {46, {0x00}},
    {48, {0x90, 0x04}},
    {48, {0x40, 0xC0}},
    {48, {0x41, 0x4C}},
    {48, {0x49, 0x43}},
    {47, {0x42}},
    {48, {0x8A, 0x31}},
    {47, {0x95}},
    {48, {0x88, 0x00}},
    {47, {0x41}},
};
const std::vector<Line> kPbx1Phone0Call = {
    {46, {0x00}}, {48, Framed1({0x88, 0x94, 0x0B})}, {48, Framed1({0x95, 0x01, '2', '0', '0', '1', ' ', ' ', ' ', ' ', ' ', ' '})},
    {47, Framed1({0x04, 0x10})}, {48, Framed1({0x84, 0x01})}, {47, Framed1({0x04, 0x05})}, {48, Framed1({0x84, 0x00})},
    {48, Framed1({0xD2, 0, 0, 0x11, 0, 0, 0, 'A', 'B', 'C', 0xFF})},
};
const std::vector<Line> kPbx1Phone2Call = {
    {46, {0x00}}, {48, Framed1({0x93, 0x0B})}, {48, Framed1({0x95, 0x01, '2', '0', '0', '1', ' ', ' ', ' ', ' ', ' ', ' '})},
    {47, Framed1({0x04, 0x10})}, {48, Framed1({0x84, 0x00, 0x84, 0x01})}, {47, Framed1({0x04, 0x05})},
    {48, Framed1({0x84, 0x00, 0x84, 0x00})}, {47, Framed1({0x04, 0x0F})},
};
const std::vector<Line> kPbx1Phone4Call = {
    {46, {0x00}}, {48, Framed1({0x89, 0x00})}, {48, Framed1({0x95, 'D', '2', '0', '0', '3', 0xFF})},
    {48, Framed1({0x91, 0x0B, 0x90, 0x17, 0x00})}, {47, Framed1({0x04, 0x09})},
    {48, Framed1({0x86, 0x01, 0x86, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
};
const std::vector<Line> kPbx1Phone5Call = {
    {46, {0x00}}, {48, Framed1({0x8C, 'P', 0x03})}, {48, Framed1({0x88, '^', 0x04, '2', '0', '0', '5', 0xFF})},
    {48, Framed1({0x8C, '+', 0x00})}, {47, Framed1({0x02, '5'})}, {48, Framed1({0x8C, '(', 0x14})},
};
const std::vector<Line> kPbx5Phone0Call = {
    {46, {0x00}}, {48, {0x10, 0x51}}, {48, {0x42, 0x02, 0x05, 0x21, 0x43}}, {48, {0x40, 0x06, 0xA9}}, {47, {0x11, 0xE8}},
    {48, {0x14, 0xC0}}, {47, {0x11, 0xD5}}, {48, {0x40, 0x14, 0x00}}, {47, {0x11, 0x3F}},
};
const std::vector<Line> kPbx5Phone1Call = {
    {46, {0x00}}, {48, {0x01, 0x6F}}, {48, {0x40, 0x12, 0x03}}, {48, {0x40, 0x11, '2'}}, {48, {0x40, 0x30, '0'}},
    {47, {0xB3, 0xCC}}, {47, {0xB3, 0xC5}}, {48, {0x30, 0x05}},
};
const std::vector<Line> kPbx5Phone2Call = {
    {46, {0x00}}, {48, {0x10, 0x50}}, {48, {0x42, 0x02, 0x05, 0x21}}, {48, {0x40, 0x06, 0x43}}, {47, {0x11, 0x00}},
    {48, {0x14, 0xC0}}, {47, {0x11, 0xDB}}, {48, {0x14, 0x04}},
};
const std::vector<Line> kPbx5Phone3Call = {
    {46, {0x00}}, {48, {0x40, 0x13, 0x00}}, {48, {0x42, 0x02, 0x05, 0x21, 0x43}}, {47, {0x11, 0xE8}},
    {48, {0x40, 0x14, 0x01}}, {47, {0x11, 0xD3}}, {48, {0x42, 0x14, 0x00, 0x00}}, {48, {0x10, 0x21}},
};
const std::vector<Line> kPbx7Call = {
    {46, {0x00}}, {48, {0x63, 0x00, '2', '0', '0', '1'}}, {48, {0x64, 0x20, 'C', 'A', 'L', 'L'}}, {47, {0x61}},
    {48, {0xA4, 0x00}}, {47, {0x25}}, {48, {0xA1, 0x00}}, {47, {0x60}},
};
const std::vector<Line> kPbx12Phone0Call = {
    {46, {0x00}}, {48, {0xAA, 0xBB, 0, 0, 0x19, 0x0D, 0x03, 0x15}}, {48, {0xAA, 0xBB, 0, 0x07, '2', '0', '0', '1'}},
    {47, {0xAA, 0xBB, 0x10}}, {48, {0xAA, 0xBB, 0, 0, 0x08, 0, 0x0C, 0x06, 0x0E, 0, 0, 0x1C, 0x1F, 0x19}},
    {47, {0xAA, 0xBB, 0x05}}, {48, {0xAA, 0xBB, 0, 0, 0x08, 0, 0x0A, 0}}, {47, {0xAA, 0xBB, 0x11}},
};
const std::vector<Line> kPbx13Phone0Call = {
    {46, {0x00}}, {48, Padded(7, {0x7B, 0x07})}, {48, Padded(4, {0x21, 0, 0, 0, '2', '0', '0', '1', 0, 0, 0, 0})},
    {47, {0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0}}, {47, {0, 0, 0, 0, 1, 0x07, 0x05, 0, 0, 0}},
    {47, {0, 0, 0, 0, 1, 0x0B, 0x07, 0, 0, 0}}, {48, Padded(7, {0x80, 0x04})}, {47, {0, 0, 0, 0, 1, 0x01, 0, 0, 0, 0}},
};
const std::vector<Line> kPbx13Phone1Call = {
    {46, {0x00}}, {48, {0x60, 0, 0x22, 0x0B, 0, 0, 0, 0, 0, 0}}, {48, {0x10, 0x0F, 0x01, '2', '0', '0', '1', 0, 0, 0}},
    {47, {0x01, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0}}, {47, {0x01, 0x15, 0, 0, 0, 0, 0, 0, 0, 0}},
    {47, {0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0}},
};
const std::vector<Line> kPbx14Phone0Call = {
    {46, {0x00}}, {48, {0xB0, 0x12}}, {48, {0xB5, '2'}}, {48, {0xB5, '0'}}, {48, {0xB0, 0x07}}, {48, {0xA0, 0x04}},
    {48, {0xA0, 0x04}}, {47, {0x80, 0x07}}, {48, {0xA0, 0x01}}, {47, {0x82, 0x05}}, {48, {0xA0, 0x00}}, {47, {0x80, 0x17}},
};
const std::vector<Line> kPbx15Call = {
    {46, {0x00}}, {48, Padded(10, {0x42})}, {48, Padded(8, {0x28, 0x04, '2', '0', '0', '1'})},
    {47, Padded(8, {0x04, 0, 0, 0})}, {48, Padded(14, {0x02, 0, 0, 0, 0})}, {47, Padded(8, {0x2C, 0, '5'})},
    {48, Padded(19, {})}, {47, Padded(8, {0x08, 0, 0, 0})},
};
const std::vector<Line> kPbx10Phone3Call = {
    {46, {0x00}}, {48, Framed10({' ', '~', 'R', 0xA2, 0})}, {48, Framed10({' ', '~', 0xC1, 0x10, 0x01, '2', '0', '0', '1', 0})},
    {48, Framed10({' ', '~', 'n', 0x0E, 0x0D, '.', 0})}, {47, Framed10({0, 0, 0, 0x0C, 0, 0, 0, '~', 0, 0, 0, 0, '5', 0})},
    {47, Framed10({0, 0, 0, 0x0C, 0, 0, 0, '~', 0, 0, 0, 0, '*', 0})},
};
const std::vector<Line> kPbx12Phone1Call = {
    {46, {0x00}}, {48, Padded(0, {0xAA, 0xBB, 0, '7', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    {48, Padded(0, {0xAA, 0xBB, 0, '6', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x56, 0, 0, 0,
                    0, 0, 0, 0, 0})},
    {47, {0xAA, 0xBB, 0x8B}}, {48, {0xAA, 0xBB, 0, '6', ' ', 0}},
};
const std::vector<Line> kPbx13Phone2Call = {
    {46, {0x00}}, {48, {0, 0x40, 0, 0, 0, 0, 0, 0}}, {48, {0x20, 0x0F, '2', '0', '0', '1', ' ', ' '}},
    {47, {0x01, 0, 0xA2, 0, 0, 0}}, {48, {0, 0x10, 0, 0, 0, 0, 0, 0}}, {47, {0x01, 0x15, 0, 0, 0, 0}},
    {48, {0, 0, 0, 0, 0, 0, 0, 0}}, {47, {0x01, 0, 0xA0, 0, 0, 0}},
};
BENCHMARK_CAPTURE(BM_StationMessage, pbx0_phone0, 0, 0, &kPbx0Phone0Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx0_phone1, 0, 1, &kPbx0Phone1Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx0_phone2, 0, 2, &kPbx0Phone2Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx0_phone3, 0, 3, &kPbx0Phone3Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx0_phone4, 0, 4, &kPbx0Phone4Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx1_phone0, 1, 0, &kPbx1Phone0Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx1_phone1, 1, 1, &kPbx1Phone2Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx1_phone2, 1, 2, &kPbx1Phone2Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx1_phone3, 1, 3, &kPbx1Phone2Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx1_phone4, 1, 4, &kPbx1Phone4Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx1_phone5, 1, 5, &kPbx1Phone5Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx3, 3, 0, &kPbx3Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx5_phone0, 5, 0, &kPbx5Phone0Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx5_phone1, 5, 1, &kPbx5Phone1Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx5_phone2, 5, 2, &kPbx5Phone2Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx5_phone3, 5, 3, &kPbx5Phone3Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx5_phone9, 5, 9, &kPbx5Phone0Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx7, 7, 0, &kPbx7Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx10_phone0, 10, 0, &kPbx10Phone0Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx10_phone1, 10, 1, &kPbx10Phone1Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx10_phone2, 10, 2, &kPbx10Phone2Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx10_phone3, 10, 3, &kPbx10Phone3Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx11_phone1, 11, 1, &kPbx11Phone1Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx2, 2, 0, &kPbx2Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx6, 6, 0, &kPbx6Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx8, 8, 0, &kPbx8Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx9, 9, 0, &kPbx9Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx16, 16, 0, &kPbx16Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx17, 17, 0, &kPbx17Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx18, 18, 0, &kPbx18Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx19, 19, 0, &kPbx19Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx20, 20, 0, &kPbx20Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx12_phone0, 12, 0, &kPbx12Phone0Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx12_phone1, 12, 1, &kPbx12Phone1Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx13_phone0, 13, 0, &kPbx13Phone0Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx13_phone1, 13, 1, &kPbx13Phone1Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx13_phone2, 13, 2, &kPbx13Phone2Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx14_phone0, 14, 0, &kPbx14Phone0Call);
BENCHMARK_CAPTURE(BM_StationMessage, pbx15, 15, 0, &kPbx15Call);

// One board tick's ring-off service of 240 channels whose rings are armed.
void BM_RingOffTick240(benchmark::State& state) {
  TapBoard board(240, 6, 0);
  for (uint32_t c = 0; c < 240; ++c) board.records[c].WqnDecoded.RingTimerOn = 1;
  for (auto _ : state) {
    for (uint32_t c = 0; c < 240; ++c) {
      vxq::ChannelRecord& r = board.records[c];
      vxq::WqnRingOffTimeout(&r);
      r.WqnDecoded.RingTimerOn = 1;  // armed again once it fired
    }
  }
  state.SetItemsProcessed(state.iterations() * 240);
}
BENCHMARK(BM_RingOffTick240);

}  // namespace
