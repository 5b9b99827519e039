#pragma once

// What the afterimage and aura tests share: a 2D controller whose pose the test sets by hand (world,
// key frame with logging parts, logging tasks it copies), and a log of what those parts and tasks draw.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/sets/take_data.h"
#include "sqrat.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace actor_test {

// "<who> x=<world translation x> s=<world scale x> a=<alpha> m=<mode>", one line per draw.
inline std::vector<std::string> g_drawn;

inline std::string DrawLine(const char* who, const Brel::MATRIX& world, const Brel::VECTOR4& colour,
                            int mode) {
  char text[128];
  std::snprintf(text, sizeof text, "%s x=%g s=%g a=%g m=%d", who, world.m[3][0], world.m[0][0], colour.w,
                mode);
  return text;
}

class LoggingPart final : public Torvan::IAnimationLayer {
 public:
  std::int32_t GetKind() const override { return 0; }
  Brel::VECTOR4* GetColor() override { return &colour_; }
  void Draw(const Brel::MATRIX* world, const Brel::VECTOR4* colour) override {
    g_drawn.push_back(DrawLine("part", *world, *colour, -1));
  }
  void Release() override {}

 private:
  Brel::VECTOR4 colour_{1, 1, 1, 1};
};

// A task copy that keeps the world it was copied or given; counts live copies.
class LoggingTask final : public Torvan::ILayerTask {
 public:
  static inline int live = 0;
  explicit LoggingTask(const Brel::MATRIX& world) : world_(world) { ++live; }
  ~LoggingTask() override { --live; }
  void Release() override { delete this; }
  void SetFrame(std::uint32_t, std::uint32_t) override {}
  void SetWorldTransform(const Brel::MATRIX* world) override { world_ = *world; }
  void Render(const Brel::VECTOR4* colour, std::uint32_t mode) override {
    g_drawn.push_back(DrawLine("task", world_, *colour, int(mode)));
  }
  Torvan::ILayerTask* Clone() override { return new LoggingTask(world_); }

 private:
  Brel::MATRIX world_;
};

// A controller showing one key frame of one logging part and copying one logging task per Update.
class PosedController final : public Torvan::AnimationController2D {
 public:
  PosedController() {
    parts_[0] = &part_;
    keyFrame_.parts = parts_;
    keyFrame_.partCount = 1;
  }
  const Torvan::Animation2DKeyFrameData* GetKeyFrame() const override { return &keyFrame_; }
  void CopyTasks(std::vector<Torvan::ILayerTask*>& out) override { out.push_back(new LoggingTask(world)); }
  void MoveTo(float x) { world = Brel::MatrixTranslation(x, 0, 0); }

 private:
  LoggingPart part_;
  Torvan::IAnimationLayer* parts_[1] = {};
  Torvan::Animation2DKeyFrameData keyFrame_;
};

// The native object behind the script instance `instance`; null for anything else.
template <class T>
T* NativeOf(HSQUIRRELVM vm, const Sqrat::Object& instance) {
  T* native = nullptr;
  instance.Push(vm);
  Sqrat::ClassType<T>::Native(vm, -1, native);
  sq_poptop(vm);
  return native;
}

}  // namespace actor_test
