// The numbers that the boards' IP data paths and the RTP signals carry for
// their owner (a SIP call, a media channel's RTP record): a callback that
// comes after its owner went finds nothing, and an owner goes only when no
// callback holds it.
#pragma once

#include <cstdint>

namespace vxq {

enum class IpUserKind { kSipCall, kMediaRecord };

// The owner's number (1 or more), or 0 when none is free.
int32_t IpUserRegister(IpUserKind kind, void* owner);
// The number names nothing from now on; returns once no callback holds it
// (a callback of the owner must not call this).
void IpUserUnregister(int32_t id);

// Holds the owner of the number while fn runs; false (fn not run) when the
// number names no owner of that kind.
class IpUserHold {
 public:
  IpUserHold(int32_t id, IpUserKind kind);
  ~IpUserHold();
  IpUserHold(const IpUserHold&) = delete;
  IpUserHold& operator=(const IpUserHold&) = delete;
  void* Owner() const { return owner_; }

 private:
  int32_t id_;
  void* owner_ = nullptr;
};

}  // namespace vxq
