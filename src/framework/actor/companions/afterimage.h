#pragma once

// Torvan::Afterimage: a fading trail of the past poses of one 2D controller. Each Update records the
// controller's world transform, key frame and copies of its layer tasks into a fixed ring; the render
// redraws every interval-th pose, the older the fainter. The target is held weakly (once it is gone
// each Update drains the oldest pose); its set is held strongly, since the recorded key frames and task
// copies point into it. Game thread only.
//
// A capacity or interval of 0 is taken as 1: the ring needs room for one pose and the render steps by
// the interval.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "host/math/matrix.h"
#include "render/script/draw_command_slot.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "sqrat.h"

namespace Torvan {

class Afterimage : public std::enable_shared_from_this<Afterimage> {
 public:
  // One recorded pose; it owns its task copies.
  struct Frame {
    Frame() = default;
    Frame(Frame&& other) noexcept;
    Frame& operator=(Frame&& other) noexcept;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() { ReleaseTasks(); }
    void ReleaseTasks();

    Brel::MATRIX world;
    const Animation2DKeyFrameData* keyFrame = nullptr;
    std::vector<ILayerTask*> tasks;
  };

  Afterimage() = default;
  Afterimage(const Afterimage&) = delete;
  Afterimage& operator=(const Afterimage&) = delete;
  virtual ~Afterimage();

  // Follows `target` (null: nothing changes). Frames already recorded stay; a smaller capacity drops
  // the newest of them.
  void Init(const std::shared_ptr<AnimationController2D>& target, std::uint32_t capacity,
            std::uint32_t interval);
  // The script's Init: raises "wrong type" for an instance of an unsuitable class.
  void ScriptInit(Sqrat::Object target, std::int32_t capacity, std::int32_t interval);
  void Update();
  void Render();
  void ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order);

  std::size_t FrameCount() const { return frames_.size(); }
  std::uint32_t Interval() const { return interval_; }
  std::uint32_t Capacity() const { return capacity_; }

  // The script class "Afterimage" into `torvan`.
  static void Register(Sqrat::Table torvan);

  float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;

 private:
  std::shared_ptr<AnimationSet2D> animationSet_;
  SlotConnection renderConnection_;
  std::weak_ptr<AnimationController2D> target_;
  boost::circular_buffer<Frame> frames_;
  std::uint32_t interval_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace Torvan
