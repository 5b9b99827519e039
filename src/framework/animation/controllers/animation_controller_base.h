#pragma once

// Torvan::AnimationControllerBase: what every animation controller shares. The owner's world
// transform, the colour, the motion, take and key-frame numbers, the callbacks an owning actor installs
// and the render-slot connection. Derived kinds draw from their Render, which the connected slot calls.
// The collision shapes of the current key frame are kept in three lists (controllers/
// actor_collision_data.h); the base places them and registers shape group 2 with a Bullet world, which
// the caller hands over, so this library never reaches into the actor library. Game thread only.

#include "host/math/matrix.h"
#include "host/math/vector.h"
#include "render/device/gpu_textures.h"
#include "render/script/draw_command_slot.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "sqrat.h"

class btCollisionWorld;

namespace Torvan {

class Actor2D;
struct ActorCollisionData;

// A callback an owning actor installs: assigned a function (an empty one or nullptr clears it), tested
// and called as a std::function is. The function is kept apart, so that testing whether one is set
// reads only a pointer, which sits with what every update reads.
class ControllerCallback {
 public:
  ControllerCallback() = default;
  ControllerCallback(const ControllerCallback&) = delete;
  ControllerCallback& operator=(const ControllerCallback&) = delete;

  ControllerCallback& operator=(std::nullptr_t) {
    function_.reset();
    return *this;
  }
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, ControllerCallback>) ControllerCallback& operator=(
      F&& function) {
    std::function<void()> held(std::forward<F>(function));
    function_ = held ? std::make_unique<std::function<void()>>(std::move(held)) : nullptr;
    return *this;
  }
  explicit operator bool() const { return function_ != nullptr; }
  // Throws std::bad_function_call when none is set.
  void operator()() const {
    if (!function_) throw std::bad_function_call();
    (*function_)();
  }
  // A copy to call: the callback may replace itself while it runs.
  std::function<void()> Copy() const { return function_ ? *function_ : std::function<void()>(); }

 private:
  std::unique_ptr<std::function<void()>> function_;
};

class AnimationControllerBase : public std::enable_shared_from_this<AnimationControllerBase> {
 public:
  AnimationControllerBase() = default;
  explicit AnimationControllerBase(Actor2D* owningActor) : owner(owningActor) {}
  AnimationControllerBase(const AnimationControllerBase&) = delete;
  AnimationControllerBase& operator=(const AnimationControllerBase&) = delete;

  virtual void SetWorldTransform(const Brel::MATRIX* matrix);
  virtual Brel::MATRIX* GetWorldTransform() { return &world; }
  virtual void SetShader(std::uint8_t /*mode*/) {}
  virtual std::uint8_t GetShader() { return 0; }
  // Note the order: alpha first.
  virtual void SetColor(float a, float r, float g, float b);
  // red, green, blue, alpha.
  virtual const float* GetColor() const { return color.data(); }
  virtual bool SetMotion(std::uint32_t /*motion*/, std::int32_t /*take*/) { return false; }
  virtual bool SetTake(std::int32_t /*index*/) { return false; }
  virtual bool SetKeyFrame(std::int32_t /*index*/) { return false; }
  virtual Sqrat::Object GetKeyFrameData() { return {}; }
  virtual void SetFrame(std::int32_t /*frame*/) {}
  virtual std::int32_t GetFrame() { return 0; }
  virtual void SetSpeed(std::int32_t /*speed*/) {}
  virtual std::int32_t GetSpeed() { return 100; }
  virtual std::shared_ptr<Brel::D3D11Texture> GetTaskTexture(std::uint32_t /*index*/) { return {}; }
  virtual void UpdateCollisionShapes() = 0;
  virtual void ClearCollisionShapes();
  // World transforms of groups 1, 3 and 2, in that order.
  virtual void UpdateCollisionTransforms();
  // Shape group 2 into `world` with Bullet's filter group and mask, in order; an object already in a
  // world is left where it is. Null: nothing.
  virtual void AddCollisionObjects(btCollisionWorld* world, std::int32_t group, std::int32_t mask);
  // Shape group 2's objects that `world` holds out of it.
  virtual void RemoveCollisionObjects(btCollisionWorld* world);
  virtual void SetCollisionTransform(const Brel::VECTOR3* /*position*/, const Brel::MATRIX* /*matrix*/) {}
  virtual void SetCollisionScaling(float /*x*/, float /*y*/, float /*z*/) {}
  virtual void SetCollisionRotation(float /*x*/, float /*y*/, float /*z*/) {}
  virtual std::int32_t GetTakeVariable(std::int32_t index) = 0;
  virtual std::uint32_t GetFrameFlag(std::int32_t index) = 0;
  virtual std::int32_t GetFrameVariable(std::int32_t index) = 0;
  virtual std::int32_t GetFramePointX(std::int32_t index) = 0;
  virtual std::int32_t GetFramePointY(std::int32_t index) = 0;
  virtual void GetFramePoint(std::int32_t index, float* x, float* y) = 0;
  // Disconnects the render slot before anything else goes.
  virtual ~AnimationControllerBase();
  virtual void Update() = 0;
  virtual void Render() = 0;
  // Replaces the previous connection: the slot then calls Render, in group `order`.
  virtual void ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order);
  virtual void DisconnectRenderSlot() { renderConnection.Disconnect(); }

  // The fields a key-frame change and a draw read come last, next to a derived kind's own first fields;
  // those only a move, a script or a collision test reads come first.
  SlotConnection renderConnection;
  // From the first line's 32nd byte on, so that its last row (the position) shares the second line
  // with the two flags below.
  Brel::MATRIX world = Brel::MatrixIdentity();
  Actor2D* owner = nullptr;
  std::int32_t motion = 0;

 protected:
  // Whether a move goes further than `world` (the 2D controller's tasks). It sits in a line the move
  // writes anyway, so that a move that stops there reads no other line of the controller.
  bool handsOnMoves_ = false;
  // A move a kind takes in at its next draw rather than at once (the trail's point), noted here so that
  // the move writes no line but `world`'s, and the draw finds the flag and the position in one line.
  bool moveWaiting_ = false;

 public:
  // Shape groups 1, 3 and 2 of the current key frame, in that order. Only the controller changes them.
  std::vector<std::shared_ptr<ActorCollisionData>> boundShapes, contactShapes, worldShapes;
  std::int32_t keyFrame = 0;
  std::int32_t keyTake = 0;
  // On a 16-byte boundary, so that a draw finds it in one cache line.
  std::array<float, 4> color = {1, 1, 1, 1};  // red, green, blue, alpha
  ControllerCallback keyFrameCallback;
  ControllerCallback endTakeCallback;
  ControllerCallback endMotionCallback;
  std::int32_t stencilValue = 0;
  bool visible = true;
  // False while the three shape lists are known to be empty, so that entering a key frame without
  // shapes need not read them.
  bool shapesHeld = false;
};

}  // namespace Torvan
