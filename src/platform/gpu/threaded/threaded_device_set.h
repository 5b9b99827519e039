#pragma once

// A device set that runs another backend's set on a render thread of its own: the drawing thread
// records, the render thread replays on the backend's context (see render_thread.h).

#include "platform/gpu/device.h"

#include <string>

namespace vemra::gpu {

// Takes over `backend`, whose context must be current on the calling thread; the render thread holds
// it from now on. Empty (with a reason in `error`) when `backend` is incomplete or the render thread
// cannot take its context.
DeviceSet CreateThreadedDeviceSet(DeviceSet backend, std::string* error = nullptr);

}  // namespace vemra::gpu
