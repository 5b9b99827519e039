#pragma once

// Torvan::Actor2DGroup: holds the actors a manager creates and drives them once per script call of its
// Update: their updates, their collision-aware moves and contact tests, and the group's callbacks. It
// owns the collision world and the camera its actors use. Held by std::shared_ptr; actors refer to
// their group weakly, so an actor that outlives its group sees none. Game thread only.
//
// Passes walk the packed array of the members not released at the last rebuild. While a pass, a cached
// contact report or a contact-test callback runs, rebuilds wait for its end (Refresh, Clear and new
// members then take effect there; Clear still releases at once, and released actors are not handled),
// so a walk never reads a reallocated array.
//
// The contact cache lives in the per-frame block (Brel::FrameAllocator): it remembers the frame and the
// rebuild it was made in, and reads as empty once either has passed.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "host/script/script_callback.h"
#include "sqrat.h"
#include "squirrel.h"

namespace Torvan {

class Actor2D;
class Camera2D;
class World2D;

// One member: the actor, and the group's script reference to the actor's instance.
struct Actor2DMember {
  std::shared_ptr<Actor2D> actor;
  HSQOBJECT script;
};

class Actor2DGroup : public std::enable_shared_from_this<Actor2DGroup> {
 public:
  // Update types of SetUpdateType; every other value selects the interleaved pass.
  static constexpr std::int32_t kDefaultPass = 1, kStagedPass = 2;
  // Contacts farther apart than this are not cached.
  static constexpr float kContactDistanceLimit = 1.0f;

  Actor2DGroup() = default;
  Actor2DGroup(const Actor2DGroup&) = delete;
  Actor2DGroup& operator=(const Actor2DGroup&) = delete;
  // Releases the members' script references, the callback slots and the camera object, and prints
  // "Actor2DGroup::Destroy".
  virtual ~Actor2DGroup();

  // Appends `actor`, takes a script reference to its instance, makes this its group and asks for a
  // rebuild. The group must be held by std::shared_ptr.
  void Add(const std::shared_ptr<Actor2D>& actor);
  void MarkDirty() { dirty = true; }
  World2D* GetWorld() const { return world.get(); }
  Camera2D* GetCamera() const { return camera.get(); }

  // ---- Script methods ----
  // The selected pass. Throws ScriptError when a script it calls fails; the rest of the pass is skipped.
  void Update();
  // Rebuilds the packed array when something joined or was released.
  void Refresh() { Rebuild(); }
  std::int32_t GetSize() const { return std::int32_t(packed.size()); }
  // Releases the packed actors whose group shares a bit with `mask`, then rebuilds. Nothing while the
  // packed array is empty.
  void Clear(std::int32_t mask);
  void ClearAll() { Clear(-1); }
  // Contact tests of the handled actors into a new cache, then their contact-test callbacks.
  void CacheContactTest();
  // Reports each cached pair (A in maskA, B in maskB, by callbackGroup) once per cache to `closure` as
  // (A, B, mean point) with `env` as `this`. Started from one of its own calls it does nothing.
  void ContactTest(std::int32_t maskA, std::int32_t maskB, HSQOBJECT env, HSQOBJECT closure);
  // A World2D (Camera2D) instance becomes the world (camera); any other value clears it.
  void SetWorld(Sqrat::Object object);
  void SetCamera(Sqrat::Object object);
  void SetUpdateType(std::int32_t type) { updateType = type; }
  void SetUpdateMask(std::int32_t mask) { updateMask = mask; }
  void SetOnMove(HSQOBJECT env, HSQOBJECT closure);
  void SetOnHitActor(HSQOBJECT env, HSQOBJECT closure);
  void SetOnHitCollision(HSQOBJECT env, HSQOBJECT closure);
  // Shifts every packed actor (no collision update, no world transform) and the camera's rectangle.
  void Move(float dx, float dy);
  // Wraps the packed actors vertically into the band of `height` centred on the camera; one step a call.
  void LoopVertical(float height);

  // Binds the script class "Actor2DGroup" into `torvan`.
  static void Register(Sqrat::Table torvan);

  std::list<Actor2DMember> members;
  std::vector<Actor2D*> packed;
  std::int32_t updateMask = -1;
  bool dirty = false;
  std::shared_ptr<World2D> world;
  ScriptCallback onHitCollision, onHitActor, onMove;
  Sqrat::Object cameraObject;
  std::shared_ptr<Camera2D> camera;
  std::int32_t updateType = kDefaultPass;

 private:
  struct ContactCache;
  class Walk;

  void Rebuild();
  // Active, and of the update mask.
  bool Handles(const Actor2D& actor) const;
  void DefaultPass();
  void InterleavedPass();
  void StagedPass();
  void CallOnMove();
  // The current cache, or null once its frame or rebuild has passed.
  ContactCache* LiveCache() const;

  // Passes, cache reports and contact-test callbacks running now: rebuilds wait while non-zero.
  int walking_ = 0;
  std::uint64_t rebuilds_ = 0;
  ContactCache* cache_ = nullptr;
  std::uint64_t cacheFrame_ = 0, cacheRebuild_ = 0;
  bool reporting_ = false;
};

}  // namespace Torvan
