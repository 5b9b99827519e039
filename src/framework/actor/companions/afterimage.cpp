#include "framework/actor/companions/afterimage.h"

#include "framework/actor/companion_classes.h"
#include "framework/actor/companions/companion_target.h"
#include "host/memory/sqrat_shared_pool_allocator.h"

#include <algorithm>
#include <utility>

namespace Torvan {

namespace {

// Asks for the memory of every task of `tasks` at once. A frame's copies were made up to `capacity`
// updates ago and are mostly out of the cache by the time they are drawn or released; touched one by
// one through their virtual calls, each miss would stall in turn rather than overlap the others.
void PrefetchTasks(const std::vector<ILayerTask*>& tasks) {
  for (const ILayerTask* task : tasks) __builtin_prefetch(task);
}

}  // namespace

Afterimage::Frame::Frame(Frame&& other) noexcept
    : world(other.world), keyFrame(other.keyFrame), tasks(std::move(other.tasks)) {
  other.tasks.clear();
}

Afterimage::Frame& Afterimage::Frame::operator=(Frame&& other) noexcept {
  if (this == &other) return *this;
  ReleaseTasks();
  world = other.world;
  keyFrame = other.keyFrame;
  tasks = std::move(other.tasks);
  other.tasks.clear();
  return *this;
}

void Afterimage::Frame::ReleaseTasks() {
  PrefetchTasks(tasks);
  for (ILayerTask* task : tasks) task->Release();
  tasks.clear();
}

Afterimage::~Afterimage() {
  renderConnection_.Disconnect();
  frames_.clear();
}

void Afterimage::Init(const std::shared_ptr<AnimationController2D>& target, std::uint32_t capacity,
                      std::uint32_t interval) {
  if (!target) return;
  target_ = target;
  animationSet_ = target->GetAnimationSet();
  capacity_ = std::max<std::uint32_t>(capacity, 1);
  interval_ = std::max<std::uint32_t>(interval, 1);
  // The ring keeps its oldest frames when it shrinks.
  if (frames_.size() > capacity_) frames_.erase(frames_.begin() + capacity_, frames_.end());
  frames_.set_capacity(capacity_);
}

void Afterimage::ScriptInit(Sqrat::Object target, std::int32_t capacity, std::int32_t interval) {
  // Negative counts read as 0, so they become 1 as well.
  Init(ControllerTarget(target), std::uint32_t(std::max(capacity, 0)), std::uint32_t(std::max(interval, 0)));
}

void Afterimage::Update() {
  const std::shared_ptr<AnimationController2D> target = target_.lock();
  if (!target) {
    if (!frames_.empty()) frames_.pop_front();
    return;
  }
  if (frames_.capacity() == 0) return;
  if (frames_.full()) {
    // The oldest frame becomes the newest in place (a full ring rotates by moving its start), its
    // vector reused: no allocation and no frame moved once the ring has filled.
    frames_.front().ReleaseTasks();
    if (frames_.size() > 1) frames_.rotate(frames_.begin() + 1);
  } else {
    frames_.push_back(Frame());
  }
  Frame& frame = frames_.back();
  frame.world = *target->GetWorldTransform();
  frame.keyFrame = target->GetKeyFrame();
  target->CopyTasks(frame.tasks);
}

void Afterimage::Render() {
  const std::size_t n = frames_.size();
  if (n == 0 || interval_ == 0) return;
  const float perFrame = alpha * (1.0f / float(n));
  for (std::size_t i = n % interval_; i < n; i += interval_) PrefetchTasks(frames_[i].tasks);
  for (std::size_t i = n % interval_; i < n; i += interval_) {
    const Brel::VECTOR4 colour = {red, green, blue, float(i) * perFrame};
    const Frame& frame = frames_[i];
    if (const Animation2DKeyFrameData* keyFrame = frame.keyFrame; keyFrame && keyFrame->parts)
      for (std::uint8_t p = 0; p < keyFrame->partCount; ++p)
        if (IAnimationLayer* part = keyFrame->parts[p]) part->Draw(&frame.world, &colour);
    for (ILayerTask* task : frame.tasks) task->Render(&colour, 0);
  }
}

void Afterimage::ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
  Torvan::ConnectRenderSlot(renderConnection_, slot, order, DrawCallOf<&Afterimage::Render>(*this));
}

void Afterimage::Register(Sqrat::Table torvan) {
  using A = Afterimage;
  Sqrat::Class<A, Sqrat::SharedPoolAllocator<A>> afterimage(torvan.GetVM(), "Afterimage");
  afterimage.Func("Init", &A::ScriptInit)
      .Func("Update", &A::Update)
      .Func("ConnectRenderSlot", &A::ConnectRenderSlot)
      .Var("red", &A::red)
      .Var("green", &A::green)
      .Var("blue", &A::blue)
      .Var("alpha", &A::alpha);
  torvan.Bind("Afterimage", afterimage);
}

void RegisterAfterimageClass(Sqrat::Table torvan) { Afterimage::Register(std::move(torvan)); }

}  // namespace Torvan
