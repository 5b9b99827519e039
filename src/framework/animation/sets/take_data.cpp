#include "framework/animation/sets/take_data.h"

#include "host/memory/allocator.h"

namespace Torvan {

void ReleaseTakeStorage(Actor2DTakeData& take) {
  for (std::uint32_t i = 0; take.keyFrames && i < take.keyFrameCount; ++i) {
    Animation2DKeyFrameData& frame = take.keyFrames[i];
    Allocator::Free(frame.shapes, Allocator::kSystem);
    Allocator::Free(frame.points, Allocator::kSystem);
    Allocator::Free(frame.parts, Allocator::kSystem);
  }
  for (ILayer* layer : take.layers) layer->Release();
  take.layers.clear();
  Allocator::Free(take.keyFrames, Allocator::kSystem);
  take.keyFrames = nullptr;
  take.keyFrameCount = 0;
}

}  // namespace Torvan
