#include "board/dsp_firmware.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "board/dsp_link.h"
#include "board/hw_wrappers.h"
#include "board/md5.h"
#include "frame/api/last_error.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "vxq_j8/board_api.h"

namespace vxq {

namespace {

// The receive queue is one object: one download or update at a time.
std::mutex DspLinkLock;

constexpr uint32_t kTypeReady = 1;
constexpr uint32_t kReadyValue = 0x1001;
constexpr uint32_t kTypeImage = 2;
constexpr uint32_t kTypeFirmware = 3;
constexpr uint32_t kTypeHello = 4;
constexpr uint32_t kTypeDigest = 5;
constexpr uint32_t kTypeStart = 6;
constexpr uint32_t kReceivedValue = 0x1004;

struct Link {
  uint32_t board;
  plat::DeviceHandle device;
  bool viaHw;
  DspDeadline deadline;
};

int32_t Send(Link& link, const void* data, uint32_t length) {
  return SendMessageUp(link.board, link.device, link.viaHw, data, length, &link.deadline);
}

int32_t Control(Link& link, uint32_t type, uint32_t value) {
  return SendDspControl(link.board, link.device, link.viaHw, type, value, &link.deadline);
}

// One look at the link without waiting: the control answer when an 8-byte
// frame came (1), nothing yet (0), or a broken link (-1).
int32_t PollAnswer(Link& link, DspControlMsg* answer) {
  uint8_t buf[8];
  const int32_t n = ReceiveMessage(link.board, link.device, link.viaHw, buf, sizeof buf, false, &link.deadline);
  if (n == -2 || n == -4) return -1;
  if (n != 8) return 0;  // none, a shorter frame, or one too long for an answer
  answer->Type = Le32(buf);
  answer->Value = Le32(buf + 4);
  return 1;
}

bool Is(const DspControlMsg& m, uint32_t type, uint32_t value) { return m.Type == type && m.Value == value; }

// Hello until the loader says it is ready.
bool Hello(Link& link, uint32_t pauseMs) {
  for (;;) {
    if (Control(link, kTypeHello, 0) < 0) return false;
    DspControlMsg answer;
    const int32_t got = PollAnswer(link, &answer);
    if (got < 0) return false;
    if (got == 1) return Is(answer, kTypeReady, kReadyValue);
    if (DspElapsedMs(link.deadline) > kDspHelloLimitMs) return false;
    DspSleep(pauseMs);
  }
}

// The file in chunks of at most 5120 bytes; an odd last chunk goes one
// byte longer with a 0 pad byte, as the DSP takes words.
bool SendChunks(Link& link, FILE* f, uint32_t pauseMs) {
  static uint8_t chunk[kDspMaxPayload + 1];  // only the holder of the link uses it
  size_t n;
  while ((n = std::fread(chunk, 1, kDspMaxPayload, f)) > 0) {
    if (n % 2 != 0) chunk[n++] = 0;
    if (Send(link, chunk, uint32_t(n)) < 0) return false;
    if (pauseMs != 0) DspSleep(pauseMs);
  }
  return std::ferror(f) == 0;
}

bool SendDigest(Link& link, const char* path) {
  uint8_t digest[kMd5DigestSize];
  if (Md5File(path, digest) != 0) return false;
  for (uint8_t b : digest) {
    if (Control(link, kTypeDigest, b) < 0) return false;
  }
  return true;
}

// Waits for the verdict on the digest until the deadline.
bool WaitReceived(Link& link, uint32_t pauseMs) {
  for (;;) {
    DspControlMsg answer;
    const int32_t got = PollAnswer(link, &answer);
    if (got < 0) return false;
    if (got == 1) return Is(answer, kTypeReady, kReceivedValue);
    if (DspDeadlinePassed(&link.deadline)) return false;
    DspSleep(pauseMs);
  }
}

// Opens the file and announces it as {type, size}.
FILE* OpenAndAnnounce(Link& link, const char* path, uint32_t type) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || size > long(UINT32_MAX) || std::fseek(f, 0, SEEK_SET) != 0 ||
      Control(link, type, uint32_t(size)) < 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

bool BuildFirmwarePath(char* path) {
  char dir[kDspPathSize];
  if (!plat::GetFirmwareDir(dir, sizeof dir)) return false;
  const int n = std::snprintf(path, kDspPathSize, "%s/%s", dir, kDspFirmwareFile);
  return n > 0 && size_t(n) < kDspPathSize;
}

int32_t Download(Link& link) {
  if (!Hello(link, 100)) return -1;
  char path[kDspPathSize];
  if (!BuildFirmwarePath(path)) return -1;
  FILE* f = OpenAndAnnounce(link, path, kTypeFirmware);
  if (f == nullptr) return -1;
  const bool sent = SendChunks(link, f, 0);
  std::fclose(f);
  if (!sent || !SendDigest(link, path) || !WaitReceived(link, 20)) return -1;
  return Control(link, kTypeStart, 0) < 0 ? -1 : 0;
}

int32_t Update(Link& link, const char* imagePath) {
  if (!Hello(link, 200)) return -1;
  FILE* f = imagePath != nullptr ? OpenAndAnnounce(link, imagePath, kTypeImage) : nullptr;
  if (f == nullptr) return -1;
  const bool sent = SendChunks(link, f, 20);
  std::fclose(f);
  // The verdict is looked for without a pause of its own in the loader's
  // protocol; a 1-ms pause keeps the wait from spinning.
  if (!sent || !SendDigest(link, imagePath) || !WaitReceived(link, 1)) return -1;
  if (Control(link, kTypeStart, 0) < 0) return -1;
  for (;;) {
    DspControlMsg answer;
    const int32_t got = PollAnswer(link, &answer);
    if (got < 0) return -1;
    if (got == 1) return Is(answer, kTypeImage, 0) ? 0 : -1;
    if (DspDeadlinePassed(&link.deadline)) return -1;
    DspSleep(20);
  }
}

}  // namespace

int32_t IsWow64() { return 0; }

bool IsDspUpdateModel(uint32_t model) {
  return model == 255 || model == 109 || model == 131 || model == 136 || model == 137 || model == 138;
}

int32_t LoadDspFirmware(uint32_t board) {
  std::lock_guard<std::mutex> lock(DspLinkLock);
  if (!CreateDspRecvQueue()) return -1;
  Link link{board, plat::kInvalidDevice, true, {plat::GetTickCount(), kDspDownloadLimitMs}};
  const int32_t rc = Download(link);
  FreeDspRecvQueue();
  if (rc != 0) return -1;
  DspSleep(8);
  HwChange2DMA(board);
  return 0;
}

int32_t UpdateDspLinux(plat::DeviceHandle device, const char* imagePath) {
  std::lock_guard<std::mutex> lock(DspLinkLock);
  if (!CreateDspRecvQueue()) return -1;
  Link link{0, device, false, {plat::GetTickCount(), kDspUpdateLimitMs}};
  const int32_t rc = Update(link, imagePath);
  FreeDspRecvQueue();
  if (rc != 0) return -1;
  DspSleep(8);
  return 0;
}

// Each failure gives code 12 with its text, so the code never belongs to an
// earlier call.
int32_t IpUpdateSystem(const char* imagePath) {
  for (int32_t slot = 0; slot < kDspDeviceSlots; ++slot) {
    char name[64];
    plat::FormatText(name, sizeof name, "\\\\.\\pci9050-%d", slot);
    const plat::DeviceHandle device = plat::OpenBoardDevice(name);
    if (device == plat::kInvalidDevice) continue;
    uint32_t model = 0;
    uint32_t returned = 0;
    if (!plat::BoardDeviceIoControl(device, kDspIoReadBoardModel, nullptr, 0, &model, sizeof model, &returned) ||
        returned < sizeof model) {
      SetLastError(ERR_HARDWARE, "Get BoardModel failed!");
      plat::CloseBoardDevice(device);
      return -1;
    }
    if (IsDspUpdateModel(model)) {
      plat::BoardDeviceIoControl(device, kDspIoUpdateMark, nullptr, 0, nullptr, 0, &returned);
      if (!plat::BoardDeviceIoControl(device, kDspIoInitProcessor, nullptr, 0, nullptr, 0, &returned)) {
        SetLastError(ERR_HARDWARE, "Init BF537 and DSP failed!");
        plat::CloseBoardDevice(device);
        return -1;
      }
      if (UpdateDspLinux(device, imagePath) != 0) {
        SetLastError(ERR_HARDWARE, "Update linux failed for board(slot:%i)!", slot);
        plat::BoardDeviceIoControl(device, kDspIoUpdateMark, nullptr, 0, nullptr, 0, &returned);
        plat::CloseBoardDevice(device);
        return -1;
      }
      plat::BoardDeviceIoControl(device, kDspIoUpdateMark, nullptr, 0, nullptr, 0, &returned);
    }
    plat::CloseBoardDevice(device);
  }
  return 0;
}

}  // namespace vxq

extern "C" VXQ_API int32_t TqmIpUpdateSystem(const char* imagePath) { return vxq::IpUpdateSystem(imagePath); }
