#pragma once

// Torvan::Actor2D: the game object scripts move around the screen. It owns a position (its first base,
// where effects that follow it read x, y, z), a velocity, pivot, scaling and rotation, the animation
// controller `anime` that draws it, a script update function, a list of per-update tasks, an optional
// parent whose moves it follows, and the collision objects of its controller's current key frame.
// Actors are held by std::shared_ptr; groups drive them (actor_2d_group.h). Game thread only.
//
// Flags: bit 0 active, bit 1 moving (the update function returned true on the last update), bit 2
// released. An actor with a parent never moves by itself; its parent's moves carry it.
//
// What the actor keeps of scripts: its own instance and the environments of its callbacks weakly (a
// call whose environment is gone is skipped), closures strongly. Its destruction leaves its controller
// free of it: owner, key-frame, end-take and end-motion callbacks are cleared, and the render
// connection it made draws nothing more, so a controller a script still holds never calls into it.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "framework/actor/actors/script_weak_ref.h"
#include "framework/actor/world/world_2d.h"
#include "host/math/matrix.h"
#include "host/math/vector.h"
#include "render/script/draw_command_slot.h"
#include "sqrat.h"

namespace Torvan {

class Actor2DGroup;
class Actor2DManager;
class AnimationControllerBase;
struct ActorCollisionData;
struct Actor2DMember;

class Actor2D : public Brel::VECTOR3, public std::enable_shared_from_this<Actor2D> {
 public:
  // What an entry does when the walk reaches it.
  enum class TaskKind : std::uint8_t {
    kNative,
    kCountFirst,
    kCountAfter,
    kRepeat,
    kOnScreen,
    kReflection,
    kAtLeast,
    kAtMost,
    kAddSpeed,
    kAddScaling,
    kAddRotation,
    kAddColor,
    kAutoRotation,
    kAutoCollisionUpdate,
    kRemoved,  // removed while walks run: skipped, and dropped when the last walk ends
  };
  // What an entry calls: a callback's closure with its `this`, or a native task's function. Kept apart
  // from the records, so that only entries that call own one and a call in progress stays where it is
  // while the list grows or shrinks under it (actor_2d_entries.cpp).
  struct TaskCall;
  struct TaskCallDelete {
    void operator()(TaskCall* call) const noexcept;
  };
  // One entry of the task list: a plain record the walk runs through a switch on its kind, finished
  // when the run answers true. Entries lie together in one array, the walk's common case touching
  // nothing else.
  struct task {
    std::int32_t id;
    TaskKind kind;
    std::uint8_t option = 0;  // on screen: inside; thresholds: the Watched value
    union {
      float values[4] = {};     // deltas, margin, threshold
      std::uint32_t counts[4];  // callbacks that count: what is left, the period
    };
    std::unique_ptr<TaskCall, TaskCallDelete> call;
  };
  // Taken from its own pool the first time SetParent involves the actor.
  struct ParentLink {
    Actor2D* parent = nullptr;
    float offsetX = 0, offsetY = 0;
    std::list<Actor2D*>::iterator parentEntry;  // this actor's entry in the parent's children
    std::list<Actor2D*> children;
  };

  static constexpr std::uint8_t kActive = 1, kMoving = 2, kReleased = 4;

  Actor2D();
  Actor2D(const Actor2D&) = delete;
  Actor2D& operator=(const Actor2D&) = delete;
  virtual ~Actor2D();

  // ---- Life ----
  // Position, bounds and facing; the init function (a closure taking one argument) with the actor's
  // instance as `this`; then the controller's key-frame callback, the collision update and the world
  // transform. Throws ScriptError when the init function fails.
  void Init(float x, float y, float direction, HSQOBJECT initFunction, HSQOBJECT initArgument);
  // Update function, task walk, controller update. Throws ScriptError when the update function fails.
  void Update();
  // The same for a caller that keeps the actor alive until it returns (a group pass, a script call on
  // the actor's instance): the scripts it calls need no hold of their own on the actor.
  void UpdateHeld();
  void Release();
  void SetActive(bool active);
  bool IsActive() const { return (flags & kActive) != 0; }
  bool IsMoving() const { return (flags & kMoving) != 0; }
  bool IsReleased() const { return (flags & kReleased) != 0; }

  // ---- Moves ----
  void MoveBy(float dx, float dy);
  // Without motion only the children and the world transform are brought up to date.
  void MoveByIfMoving(float dx, float dy);
  void Warp(float x, float y);
  void Warp3D(float x, float y, float z);
  // Follows `parent` at offset (ox, oy), placed there at once; null detaches. A parent that would close
  // a cycle changes nothing (one debug line).
  void SetParent(Actor2D* parent, float ox, float oy);
  void UpdateChildren();
  Actor2D* GetParent() const { return parentLink ? parentLink->parent : nullptr; }
  std::size_t ChildCount() const { return parentLink ? parentLink->children.size() : 0; }

  // ---- Transform, collision and points ----
  // S(sx d, sy, sz d) x T(-ox, -oy, 0) x R(rx, ry, rz d) x T(x + ox, y + oy, z), to the controller.
  void UpdateWorldTransform();
  Brel::MATRIX WorldTransform() const;
  // The actor transform into the controller's collision transform, shape group 2 into the group's world
  // while the actor is active (objects kept by position from one key frame to the next), and the
  // bounds of shape group 1's first object (the position without one). Objects registered in another
  // world or generation leave it first (actor_collision.cpp).
  void UpdateCollision();
  // Takes the registered objects out of the world they went into, whichever world the group has now.
  void RemoveCollision();
  // `object` is one of the actor's registered objects. Queries refuse their own actor's objects with it
  // before the narrow phase without reading the candidate, which is mostly out of cache.
  bool Registers(const void* object) const;
  // Sweeps shape group 1's first object along (dx, dy) against the objects of collisionMask and slides
  // along what it hits; changes only the motion. Nothing when collisionMask is 0.
  void SweepTestSlide(float& dx, float& dy);
  // While moving: shape group 3 against the world, each touched object reported once with all its
  // points to the group's onHitActor (actors) or onHitCollision. Started from one of those calls it
  // does nothing (one debug line). Throws ScriptError when a callback fails.
  void ContactTest();
  // Key-frame point `index` into out.x and out.y (z untouched), placed like the actor (GetPoint) or as
  // the key frame holds it; GetPointX and GetPointY place the integer point of the point properties.
  // Without a controller the key-frame points are (0, 0).
  void GetPoint(std::int32_t index, Brel::VECTOR3& out) const;
  void GetPointLocal(std::int32_t index, Brel::VECTOR3& out) const;
  float GetPointX(std::int32_t index) const;
  float GetPointY(std::int32_t index) const;

  // ---- Drawing ----
  // Replaces the controller's render connection with one that renders it while the actor is active and
  // visible.
  void ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order);

  // ---- Controller forwarders: without a controller they read 0, false or null (colour 1) ----
  bool SetMotion(std::int32_t motion, std::int32_t take);
  bool SetTake(std::int32_t take);
  bool SetKeyFrame(std::int32_t index);
  Sqrat::Object GetKeyFrameData() const;
  void SetCollisionRotation(float x, float y, float z);
  void SetCollisionScaling(float x, float y, float z);
  std::int32_t GetFrame() const;
  void SetFrame(std::int32_t frame);
  std::int32_t GetSpeed() const;
  void SetSpeed(std::int32_t speed);
  std::int32_t GetShader() const;
  void SetShader(std::int32_t mode);
  std::int32_t GetMotion() const;
  std::int32_t GetKeyTake() const;
  std::int32_t GetKeyFrame() const;
  // Colour channels 0 red, 1 green, 2 blue, 3 alpha.
  float GetColor(int channel) const;
  void SetColor(int channel, float value);

  // ---- Script faces (actor_2d_script.cpp) ----
  // Binds the class Actor2D into `torvan`, with its statics, methods, properties and members.
  static void Register(Sqrat::Table torvan);
  // The properties point0_x ... point2_y and alpha, red, green, blue.
  template <int kIndex>
  float PointX() const {
    return GetPointX(kIndex);
  }
  template <int kIndex>
  float PointY() const {
    return GetPointY(kIndex);
  }
  template <int kChannel>
  float Channel() const {
    return GetColor(kChannel);
  }
  template <int kChannel>
  void SetChannel(float value) {
    SetColor(kChannel, value);
  }
  // The current key frame; the index is not looked at.
  Sqrat::Object GetKeyFrameDataAt(std::int32_t /*index*/) const { return GetKeyFrameData(); }
  // Follows `parent` when it is an actor's instance, else detaches.
  void SetParentObject(Sqrat::Object parent, float ox, float oy);

  // ---- Script callbacks; `env` is the `this` of the calls ----
  // Remembers the actor's own instance. With `releaseReported` the instance's release hook calls
  // OwnInstanceReleased, so an entry learns that its `this` is gone without reading the weak reference.
  void SetScriptObject(HSQUIRRELVM vm, HSQOBJECT instance, bool releaseReported = false);
  void OwnInstanceReleased() { instanceGone_ = true; }
  // The actor's instance while it lives, else null.
  HSQOBJECT ScriptObject() const;
  void SetUpdateFunction(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure);
  void SetContactTestCallback(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure);
  // The controller's end-take and end-motion callbacks; their failures are swallowed (the machine's
  // error handler has reported them). Anything but a closure empties the callback.
  void SetEndTakeCallback(HSQOBJECT env, HSQOBJECT closure);
  void SetEndMotionCallback(HSQOBJECT env, HSQOBJECT closure);
  // Calls the contact-test callback (Actor2DGroup::CacheContactTest).
  void CallContactTestCallback() const { contactTestCallback.Call(); }

  // ---- Tasks: ids from one process-wide counter, the first 0 ----
  std::int32_t AddTask(std::function<bool()> function);
  // For entries about to call a script, which may let go of the last hold on the actor: keeps it alive
  // until the running Update returns. Nothing outside an Update.
  void KeepDuringUpdate();

  // ---- Callbacks and tasks scripts attach (actor_2d_entries.cpp); each answers the new entry's id ----
  // A callback calls its closure with the actor's own instance as `this` (the Ex form: `env`, held
  // weakly: once it is gone the entry stays and calls nothing) when its condition holds, and ends when
  // the result is true by script truth. Its closure is not checked here: a value that cannot be called
  // fails (ScriptError) when the entry first calls it.
  std::int32_t SetCallbackCount(Sqrat::Object closure, std::int32_t count, bool callFirst);
  std::int32_t SetCallbackRepeat(Sqrat::Object closure, std::int32_t period);
  // Needs the group's camera; without group or camera the closure is never called.
  std::int32_t SetCallbackOnScreen(Sqrat::Object closure, float margin, bool inside);
  std::int32_t SetCallbackOnScreenEx(Sqrat::Object closure, float margin, bool inside, Sqrat::Object env);
  // Reflects the velocity off the group's world (at most kMostReflections bounces a run); the closure,
  // when there is one, runs after a reflection. A non-null `second` appends nothing, takes no id and
  // answers -1. `value` is not used.
  std::int32_t SetCallbackReflection(Sqrat::Object closure, Sqrat::Object second, float value);
  static constexpr int kMostReflections = 8;
  // The values the threshold callbacks watch (the colour ones through the controller).
  enum class Watched : std::uint8_t {
    kSpeedX,
    kSpeedY,
    kScalingX,
    kScalingY,
    kRotationX,
    kRotationY,
    kRotationZ,
    kColorA,
    kColorR,
    kColorG,
    kColorB,
  };
  // Calls while the value is at least (atLeast) or at most the threshold; NaN never calls.
  std::int32_t SetCallbackThreshold(Watched value, Sqrat::Object closure, float threshold, bool atLeast);
  template <Watched kValue>
  std::int32_t SetCallbackOn(Sqrat::Object closure, float threshold, bool atLeast) {
    return SetCallbackThreshold(kValue, std::move(closure), threshold, atLeast);
  }
  std::int32_t SetTaskAddSpeed(float dvx, float dvy);
  std::int32_t SetTaskAddScaling(float dsx, float dsy);
  std::int32_t SetTaskAddRotation(float drx, float dry, float drz);
  // Alpha first; -1, appending nothing and taking no id, without a controller.
  std::int32_t SetTaskAddColor(float da, float dr, float dg, float db);
  std::int32_t SetTaskAutoRotation();
  // Does nothing while the actor has no controller.
  std::int32_t SetTaskAutoCollisionUpdate();
  // One reflection run of SetCallbackReflection: true when the velocity was reflected.
  bool ReflectOffWorld();
  // Removes the first entry with `id`; an entry whose call is running finishes it first.
  void RemoveTask(std::int32_t id);
  void ClearTask();
  std::size_t TaskCount() const;
  static std::int32_t NextTaskId();

  // ---- Fields, in order ----
  std::int32_t id;
  float left, top, right, bottom;
  float vx = 0, vy = 0;
  float vz = 0;
  float direction = 1.0f;
  std::shared_ptr<AnimationControllerBase> anime;
  bool visible = true;
  float ox = 0, oy = 0;
  float sx = 1.0f, sy = 1.0f, sz = 1.0f;
  float rx = 0, ry = 0, rz = 0;
  std::weak_ptr<Actor2DManager> manager;
  std::weak_ptr<Actor2DGroup> ownerGroup;
  std::uint8_t flags = kActive;
  ScriptWeakRef scriptObject;
  std::int32_t collisionGroup = 0, collisionMask = 0, callbackGroup = 0, callbackMask = 0;
  std::int32_t hitLeft = 0, hitTop = 0, hitRight = 0, hitBottom = 0;
  std::vector<std::shared_ptr<ActorCollisionData>> collisionObjects;
  WorldRegistration collisionRegistration;  // where collisionObjects went
  WeakEnvCallback updateFunction;
  WeakEnvCallback contactTestCallback;
  // By index while a walk runs: the array may move under a call, and entries removed meanwhile stay as
  // kRemoved until the last walk ends (actor_2d_entries.cpp).
  using TaskList = std::vector<task>;
  TaskList tasks;
  std::list<Actor2DMember>::iterator groupNode;
  std::int32_t group = -1;
  std::int32_t groupIndex = 0;
  ParentLink* parentLink = nullptr;
  std::int32_t contacted = 0;

 private:
  template <bool kHeld>
  void Update();
  // Update with an update function: its call, then the careful walk from the first entry.
  void UpdateCallingFunction(bool held);
  // The rest of an Update from entry `index`, the first one of a rare kind.
  template <bool kHeld>
  void UpdateFromRare(std::size_t index);
  // The rest of an Update from entry `first`, the first one whose run calls something or ends it.
  template <bool kHeld>
  void FinishUpdate(std::size_t first);
  // The walk from entry `first` (an entry of the list), ready for calls that change the list; `firstLoud`
  // when the first entry's quiet run was tried already and would call or end it. `keep`: the hold of an
  // Update whose caller does not hold the actor.
  void RunTasks(std::shared_ptr<Actor2D>* keep, std::size_t first, bool firstLoud);
  // Runs the entry at `index` once; true when it is finished. A callback's call may change the list.
  // `loud`: its quiet run is known to fail, so it is not tried.
  bool RunTask(std::size_t index, bool loud);
  enum class Quiet : std::uint8_t;
  Quiet RunCommonQuietly(task& entry);
  bool RunRareQuietly(task& entry);
  // The call of a callback entry whose condition holds: its closure's truth, false without a call once
  // its `this` is gone.
  bool CallEntry(const TaskCall& call);
  std::int32_t AddEntry(task entry);
  // Erases the entry at `index`; while walks run it only becomes kRemoved, so that their places and
  // the record of a running call stay.
  void RemoveEntry(std::size_t index);
  // Erases the kRemoved entries once no walk runs.
  void DropRemoved() noexcept;
  // The task walks running now (a task may update its own actor) and the entries they left kRemoved.
  std::uint32_t walks_ = 0, removed_ = 0;
  // The hold of the outermost running Update, which nested walks share; null when its caller holds the
  // actor.
  std::shared_ptr<Actor2D>* keep_ = nullptr;
  // The own instance reported released (SetScriptObject with releaseReported).
  bool instanceReported_ = false, instanceGone_ = false;
  // With instanceReported_, the own instance itself (no reference of its own): valid until its release
  // is reported, so ScriptObject need not read the weak reference through the machine's stack.
  HSQOBJECT ownInstance_ = {};
  ParentLink& Link();
  void PlaceChildren();
  // The controller's Render while the actor is active and visible.
  static void RenderOwned(void* controller);
};

// Asks ahead for the memory the collision-aware moves and contact tests of the actors after `at` in
// `actors` (of `count`) will read, a link further along each actor's chain of blocks per step closer:
// called once per actor by passes over many actors, so the blocks arrive while earlier ones are tested.
void PrefetchCollisionAhead(Actor2D* const* actors, std::size_t count, std::size_t at);

}  // namespace Torvan
