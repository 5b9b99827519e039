#include "platform/gpu/device.h"

namespace vemra::gpu {

namespace {

// Per thread, because textures may be made on several threads at once.
thread_local std::string last_device_error;

}  // namespace

const std::string& Device::LastError() { return last_device_error; }

void Device::SetLastError(std::string error) { last_device_error = std::move(error); }

}  // namespace vemra::gpu
