// The draw each geometry task registers after the updates: under its group's camera mask as this frame's
// update found it, or the default layer's.
#include <cstdint>
#include <vector>

#include "effects/kinds/geometry/eft_orb.h"
#include "effects/kinds/geometry/eft_ring.h"
#include "effects/kinds/geometry/eft_shine.h"
#include "geometry_engine.h"

namespace {

using geometry_test::GeometryEngine;
namespace as = vemra::assets;

class Registration : public GeometryEngine {
 protected:
  void SetUp() override {
    GeometryEngine::SetUp();
    engine_->graphics->drawHook = [this](std::uint8_t, std::uint16_t, std::uint32_t mask, Ov::DrawFunction,
                                         Ov::Object* object) {
      if (object == watched_) masks_.push_back(mask);
    };
  }
  // The masks the watched task registered under over one frame.
  std::vector<std::uint32_t> FrameMasks() {
    masks_.clear();
    Frame();
    return masks_;
  }

  Ov::Object* watched_ = nullptr;
  std::vector<std::uint32_t> masks_;
};

TEST_F(Registration, FollowsTheGroupsCameraMaskFrameByFrame) {
  const std::uint8_t kinds[] = {Ov::kEftRing, Ov::kEftShine, Ov::kEftOrb};
  engine_->cameras->defaultLayer = 3;
  for (std::uint8_t kind : kinds) {
    SCOPED_TRACE(int(kind));
    engine_->effect->useDefaultLayer = 0;
    Ov::tEftBase* task = Start<Ov::tEftBase>(as::EffectElement(kind));
    ASSERT_NE(task, nullptr);
    Ov::cEftGroup* group = engine_->group;
    watched_ = task;
    group->header.cameraMask = 1u << 5;
    EXPECT_EQ(FrameMasks(), std::vector<std::uint32_t>{1u << 5});
    // A change is seen by the next frame's registration.
    group->header.cameraMask = (1u << 6) | (1u << 9);
    EXPECT_EQ(FrameMasks(), std::vector<std::uint32_t>{(1u << 6) | (1u << 9)});
    // No mask, or the default layer forced: the default layer's bit.
    group->header.cameraMask = 0;
    EXPECT_EQ(FrameMasks(), std::vector<std::uint32_t>{1u << 3});
    group->header.cameraMask = 1u << 5;
    engine_->effect->useDefaultLayer = 1;
    EXPECT_EQ(FrameMasks(), std::vector<std::uint32_t>{1u << 3});
    EXPECT_EQ(task->drawCameraMask(), 1u << 3);
    engine_->effect->useDefaultLayer = 0;
    EXPECT_EQ(task->drawCameraMask(), 1u << 5);
    task->end();
    Frame();
  }
}

// A task that outlives its group registers as an ungrouped task does, on the default layer.
TEST_F(Registration, ATaskDetachedFromItsGroupRegistersOnTheDefaultLayer) {
  engine_->cameras->defaultLayer = 2;
  Ov::tEftBase* task = Start<Ov::tEftBase>(as::EffectElement(Ov::kEftShine));
  ASSERT_NE(task, nullptr);
  watched_ = task;
  engine_->group->header.cameraMask = 1u << 7;
  EXPECT_EQ(FrameMasks(), std::vector<std::uint32_t>{1u << 7});
  // As a group's destruction leaves the tasks it lists.
  engine_->group->removeTask(task);
  task->detach(engine_->group);
  EXPECT_EQ(task->registeredCameraMask(), 1u << 2);
  EXPECT_EQ(FrameMasks(), std::vector<std::uint32_t>{1u << 2});
  task->end();
}

}  // namespace
