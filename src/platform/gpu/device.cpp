#include "platform/gpu/device.h"

namespace vemra::gpu {

namespace {

// Per thread, because textures may be made on several threads at once.
thread_local std::string lastDeviceError;

}  // namespace

const std::string& Device::LastError() { return lastDeviceError; }

void Device::SetLastError(std::string error) { lastDeviceError = std::move(error); }

}  // namespace vemra::gpu
