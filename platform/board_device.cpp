#include "platform/board_device.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/paths.h"

namespace plat {

namespace {

std::mutex g_mutex;
BoardDeviceProvider g_provider = {};
bool g_installed = false;

bool Current(BoardDeviceProvider* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = g_provider;
  return g_installed;
}

}  // namespace

void SetBoardDeviceProvider(const BoardDeviceProvider* provider) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_installed = provider != nullptr;
  g_provider = provider != nullptr ? *provider : BoardDeviceProvider{};
}

DeviceHandle OpenBoardDevice(const char* name) {
  BoardDeviceProvider p;
  if (name == nullptr || !Current(&p) || p.open == nullptr) return kInvalidDevice;
  const DeviceHandle h = p.open(p.context, name);
  return h >= 0 ? h : kInvalidDevice;
}

bool BoardDeviceIoControl(DeviceHandle device, uint32_t code, const void* in, uint32_t in_size, void* out,
                          uint32_t out_size, uint32_t* returned) {
  uint32_t count = 0;
  BoardDeviceProvider p;
  const bool ok = device >= 0 && Current(&p) && p.io_control != nullptr &&
                  p.io_control(p.context, device, code, in, in_size, out, out_size, &count);
  if (returned != nullptr) *returned = ok ? count : 0;
  return ok;
}

void CloseBoardDevice(DeviceHandle device) {
  BoardDeviceProvider p;
  if (device >= 0 && Current(&p) && p.close != nullptr) p.close(p.context, device);
}

bool GetFirmwareDir(char* buf, size_t size) {
  if (buf == nullptr || size == 0) return false;
  buf[0] = '\0';
  const char* env = std::getenv("VXQ_FIRMWARE_DIR");
  if (env != nullptr && env[0] != '\0') {
    size_t n = std::strlen(env);
    while (n > 1 && env[n - 1] == '/') --n;
    if (n >= size) return false;
    std::memcpy(buf, env, n);
    buf[n] = '\0';
    return true;
  }
  char windows[4096];
  if (!GetWindowsDir(windows, sizeof windows)) return false;
  if (!JoinPath(windows, "system32/drivers", buf, size)) {
    buf[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace plat
