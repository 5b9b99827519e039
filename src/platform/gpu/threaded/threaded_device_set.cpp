#include "platform/gpu/threaded/threaded_device_set.h"

#include "platform/gpu/threaded/threaded_context.h"
#include "platform/gpu/threaded/threaded_device.h"
#include "platform/gpu/threaded/threaded_objects.h"
#include "platform/gpu/threaded/threaded_swap_chain.h"

namespace vemra::gpu {

DeviceSet CreateThreadedDeviceSet(DeviceSet backend, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return DeviceSet{};
  };
  if (!backend.device || !backend.context || !backend.swapChain) return fail("incomplete device set");
  std::shared_ptr<Texture2D> backBuffer = backend.swapChain->GetBuffer();
  if (!backBuffer) return fail("the swap chain has no back buffer");
  auto thread = std::make_shared<threaded::RenderThread>(std::move(backend));
  if (!thread->Started()) return fail("the render thread cannot make the context current");
  const Texture2DDesc backBufferDesc = backBuffer->Desc();
  auto backBufferProxy =
      std::make_shared<threaded::ProxyTexture>(std::move(backBuffer), thread->Releases(), backBufferDesc);
  DeviceSet set;
  set.device = std::make_shared<threaded::ThreadedDevice>(thread);
  set.context = std::make_shared<threaded::ThreadedContext>(thread);
  set.swapChain = std::make_shared<threaded::ThreadedSwapChain>(thread, std::move(backBufferProxy));
  return set;
}

}  // namespace vemra::gpu
