// Test devices for the DSP link: a scripted device that hands out given
// bytes, and devices in front of the simulator's DSP loader models (one
// simulated board per slot). Each installs itself as the board-device
// provider for its lifetime.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "board/dsp_link.h"
#include "board/hw_wrappers.h"
#include "platform/board_device.h"

namespace vxqtest {

// One device, slot 0, whose reads hand out the scripted bytes.
class ScriptedDspDevice {
 public:
  ScriptedDspDevice() {
    plat::BoardDeviceProvider p{&Open, &Io, &Close, this};
    plat::SetBoardDeviceProvider(&p);
  }
  ~ScriptedDspDevice() { plat::SetBoardDeviceProvider(nullptr); }
  ScriptedDspDevice(const ScriptedDspDevice&) = delete;
  ScriptedDspDevice& operator=(const ScriptedDspDevice&) = delete;

  void Feed(const std::vector<uint8_t>& bytes) { in.insert(in.end(), bytes.begin(), bytes.end()); }
  static std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload, uint32_t end = vxq::kDspEndMark) {
    std::vector<uint8_t> f;
    f.reserve(payload.size() + 8);
    for (uint8_t b : {uint8_t(0xFF), uint8_t(0x00), uint8_t(payload.size()), uint8_t(payload.size() >> 8)})
      f.push_back(b);
    for (uint8_t b : payload) f.push_back(b);
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(end >> (8 * i)));
    return f;
  }

  std::deque<uint8_t> in;    // what reads hand out
  std::vector<uint8_t> out;  // what was written
  uint32_t maxRead = 0;      // 0: no limit
  int readErrors = 0;
  int busyWrites = 0;
  uint32_t reads = 0;

 private:
  static plat::DeviceHandle Open(void*, const char* name) {
    return std::strcmp(name, "\\\\.\\pci9050-0") == 0 ? 0 : -1;
  }
  static bool Io(void* ctx, plat::DeviceHandle, uint32_t code, const void* in, uint32_t inSize, void* out,
                 uint32_t outSize, uint32_t* returned) {
    auto* self = static_cast<ScriptedDspDevice*>(ctx);
    if (code == vxq::kDspIoWrite) {
      if (self->busyWrites > 0) return --self->busyWrites, false;
      const uint8_t* p = static_cast<const uint8_t*>(in);
      self->out.insert(self->out.end(), p, p + inSize);
      return true;
    }
    if (code != vxq::kDspIoRead) return false;
    ++self->reads;
    if (self->readErrors > 0) return --self->readErrors, false;
    uint32_t n = std::min<size_t>(outSize, self->in.size());
    if (self->maxRead != 0) n = std::min(n, self->maxRead);
    for (uint32_t i = 0; i < n; ++i) {
      static_cast<uint8_t*>(out)[i] = self->in.front();
      self->in.pop_front();
    }
    *returned = n;
    return true;
  }
  static void Close(void*, plat::DeviceHandle) {}
};

// Slots whose link is the simulated board of the same number (its module
// must be bound), with a board model and an initialisation result each.
class SimDspDevices {
 public:
  struct Slot {
    uint32_t model = 131;
    bool modelFails = false;
    bool initFails = false;
  };
  SimDspDevices() {
    plat::BoardDeviceProvider p{&Open, &Io, &Close, this};
    plat::SetBoardDeviceProvider(&p);
  }
  ~SimDspDevices() { plat::SetBoardDeviceProvider(nullptr); }
  SimDspDevices(const SimDspDevices&) = delete;
  SimDspDevices& operator=(const SimDspDevices&) = delete;

  std::map<int, Slot> slots;
  // (slot, code) of every control other than reads and writes, in order.
  std::vector<std::pair<int, uint32_t>> controls;
  std::vector<int> opened, closed;

 private:
  static plat::DeviceHandle Open(void* ctx, const char* name) {
    auto* self = static_cast<SimDspDevices*>(ctx);
    int slot = -1;
    if (std::sscanf(name, "\\\\.\\pci9050-%d", &slot) != 1 || self->slots.count(slot) == 0) return -1;
    self->opened.push_back(slot);
    return slot;
  }
  static bool Io(void* ctx, plat::DeviceHandle h, uint32_t code, const void* in, uint32_t inSize, void* out,
                 uint32_t outSize, uint32_t* returned) {
    auto* self = static_cast<SimDspDevices*>(ctx);
    const Slot& s = self->slots[h];
    const uint32_t board = uint32_t(h);
    switch (code) {
      case vxq::kDspIoWrite:
        return vxq::HwZknMsgTx(board, in, inSize) >= 0;
      case vxq::kDspIoRead:
        return vxq::HwZknMsgRx(board, out, outSize, returned) >= 0;
      case vxq::kDspIoReadBoardModel:
        self->controls.emplace_back(h, code);
        if (s.modelFails || outSize < 4) return false;
        std::memcpy(out, &s.model, 4);
        *returned = 4;
        return true;
      case vxq::kDspIoInitProcessor:
        self->controls.emplace_back(h, code);
        return !s.initFails;
      default:
        self->controls.emplace_back(h, code);
        return true;
    }
  }
  static void Close(void* ctx, plat::DeviceHandle h) { static_cast<SimDspDevices*>(ctx)->closed.push_back(h); }
};

}  // namespace vxqtest
