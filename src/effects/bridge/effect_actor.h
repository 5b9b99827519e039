#pragma once

// Torvan::OvActor, the script class EffectActor: a handle on one effect group that follows the actor's
// own matrix. effect.CreateActor makes it with its group (MakeEffectActor); the group's link keeps the
// actor alive while the group lives, and its end sets groupId back to 0. A script may construct one
// itself: it holds no group and its functions do nothing.
//
// Each frame, before the scheduler runs, the group's onFrame recomputes actorMatrix (UpdateMatrix):
// the translation (x, y, z) without a parent; with one, from the parent controller's world transform
// W: mode 1 the translation (offset + W's translation x, y; z 0), mode 3 the offset (x, y, 0) carried
// by the whole of W. While a parent is set, x, y and z report W's translation, so writes to them move
// nothing; once the parent is gone the matrix and the position stay where they were last put. The
// parent is held weakly.
//
// Game thread only; effect tasks read actorMatrix in scheduler jobs, while nothing writes it.

#include <cstdint>
#include <memory>

#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"
#include "host/math/vector.h"

namespace Ov {
class cEftGroup;
}

namespace Torvan {

class AnimationControllerBase;
class EffectAPI;
struct DrawCommandRef;

class OvActor : public Brel::VECTOR3 {
 public:
  enum ParentMode : std::uint8_t { kNoParent = 0, kFollowPosition = 1, kFollowTransform = 3 };

  OvActor() = default;
  virtual ~OvActor() = default;
  OvActor(const OvActor&) = delete;
  OvActor& operator=(const OvActor&) = delete;

  // Kills the group when it still exists.
  void Release();
  // The stop operation of every task of the group when it still exists: each element plays its fade.
  void FadeOut();
  // Follows `parent` (empty: no parent) by the offset; with rotation: mode 3, else mode 1.
  void SetParent(const std::shared_ptr<AnimationControllerBase>& parent, float offsetX, float offsetY,
                 bool withRotation);
  // Draws the group through `slot` in group `order`, replacing the previous connection; nothing when
  // the group no longer exists.
  void ConnectRenderSlot(const DrawCommandRef& slot, int order);
  void UpdateMatrix();

  // The group this actor holds, or null.
  Ov::cEftGroup* Group() const;
  // The script's read-only groupId: 0 once the group has ended or when none was made.
  std::int32_t GroupId() const { return groupId; }

  // What the frame's update reads and writes comes first, on as few cache lines as it can.
  Ov::Matrix actorMatrix;
  std::uint8_t parentMode = kNoParent;
  float parentOffsetX = 0;
  float parentOffsetY = 0;
  std::weak_ptr<AnimationControllerBase> parentController;
  float parentOffsetZ = 0;  // stays 0
  std::int32_t groupId = 0;
  // The bridge that made the group; null for actors scripts construct.
  EffectAPI* api = nullptr;

 private:
  static void Draw(void* self);

  // The parent's world transform, taken once by SetParent (a controller's transform stays at its
  // address for its life) and read while parentController has not expired.
  const Brel::MATRIX* parentWorld_ = nullptr;
};

// effect.CreateActor: an actor at `position` (z kept 0) holding a group of the definition filed under
// `id`; null when no definition is filed there or no element made a task. Not yet drawn anywhere.
std::shared_ptr<OvActor> MakeEffectActor(EffectAPI& api, std::uint32_t id, const Ov::Vec3& position,
                                         std::uint32_t updateBits);

}  // namespace Torvan
