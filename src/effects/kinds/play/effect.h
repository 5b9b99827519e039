#pragma once

// Ov::sEffect, the effect singleton: it plays definitions as effect groups (req), runs the groups'
// per-frame housekeeping (update), finds a group by id, and keeps what the kinds share: the switches,
// time scale and force, and the shader, constant-buffer and input-layout slots the kinds fill. One
// lives at a time, published for Instance() while it lives; the host owns it (after the engine core
// and, unless the engine runs with noGraphics, the effects graphics resources it is handed).
//
// Threads: req, update, find and the group walks run on the game thread between scheduler frames;
// shareEmitter and req hold the singleton lock over the group list.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "effects/kinds/definition/eft_param.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/core/object.h"
#include "effects/runtime/math/attachment.h"
#include "effects/runtime/math/vec3.h"

namespace Halvex {
class CConstantBuffer;
class CFileTexture;
class CImmutableBuffer;
class CInputLayoutData;
class CShader;
}  // namespace Halvex

namespace Ov {

class cEftArena;
class cEftGroup;
class cEftResChain;
class cGraphicsResources;
class tEftBase;

// The distortion program of the trail kinds and its constants (cbDirDist).
inline constexpr std::uint32_t kDistortionShaderSlot = 10;
inline constexpr std::uint32_t kDistortionConstantSlot = 1;

class sEffect : public Singleton {
 public:
  static constexpr std::uint32_t kShaderSlots = 16;
  static constexpr std::uint32_t kConstantSlots = 6;
  using TextureLookup = std::function<const Halvex::CFileTexture*(std::uint32_t id)>;

  // Builds the layouts and the kinds' shared buffers on `graphics` unless it is null or the engine
  // core was started with noGraphics. Needs RegisterEffectKinds.
  explicit sEffect(cGraphicsResources* graphics);
  // Deletes every group left, then drops the kinds' shared buffers.
  ~sEffect() override;
  sEffect(const sEffect&) = delete;
  sEffect& operator=(const sEffect&) = delete;

  // The live singleton, or null. Inline: every task's update asks for it.
  static sEffect* Instance() { return instance_; }

  // A group with one task per enabled element (or a live shared emitter serving it), each handed to
  // the scheduler; null, with no group listed, when no task was made. Every call takes a new id.
  cEftGroup* req(const cEftResChain& definition, const cAttachmentRot& attachment);
  // Deletes groups that are empty or dead, then clears every group's flags and runs its onFrame.
  void update();
  // The same, calling afterHook(group) right after each group's onFrame and then for each group the
  // hooks started: a caller's own pass over the groups joins this one (inline, so its test does not
  // cost a call a group).
  template <class AfterHook>
  void update(AfterHook afterHook);
  // The live group with that id, or null (always for 0).
  cEftGroup* find(std::int32_t id) const;
  // The kind's task for the block, or null for a kind without a factory.
  tEftBase* createTask(const cEftParam& block, cEftGroup* group);
  // True when a live shared emitter of this very block took the group in.
  bool shareEmitter(const cEftParam& block, cEftGroup* group);
  // The layout of shader code 4 to 15: 4 and 5 the graphics' engine set 4, 10 layout A, 15 layout B,
  // null otherwise.
  const Halvex::CInputLayoutData* inputLayout(std::uint32_t code) const;
  // textureLookup's answer, null while none is set.
  const Halvex::CFileTexture* lookUpTexture(std::uint32_t id) const {
    return textureLookup ? textureLookup(id) : nullptr;
  }
  cGraphicsResources* graphics() const { return graphics_; }
  // Where this singleton's tasks and groups are allocated (eft_arena.h).
  cEftArena* arena() const { return arena_; }
  // From a group that was killed, lost a task or a child: the next update looks at `group` (null: at
  // none in particular) to see whether it ended. Safe from any thread, within the scheduler's phases or
  // between them on the game thread.
  void noteGroupChange(cEftGroup* group);

  std::uint8_t drawMain = 1;
  std::uint8_t drawExtra = 1;
  std::uint8_t debugEmitters = 0;
  std::uint8_t useDefaultLayer = 0;
  std::uint8_t taskLayer = 0;
  std::uint8_t drawPass = 0;
  std::uint16_t defaultPriority = cEftParam::kDefaultPriority;
  std::uint16_t priorityBase = 0;
  float timeScale = 1.0f;
  Vec3 force;
  std::atomic<std::uint32_t> particleCount{0};
  std::array<std::shared_ptr<Halvex::CShader>, kShaderSlots> shaders;
  std::array<std::shared_ptr<Halvex::CConstantBuffer>, kConstantSlots> constantBuffers;
  std::shared_ptr<Halvex::CInputLayoutData> layoutA;
  std::shared_ptr<Halvex::CInputLayoutData> layoutB;
  // The PARTICLE kind's 16-bit index buffers, one per prim type (point, line, triangle, quad).
  std::array<std::shared_ptr<Halvex::CImmutableBuffer>, 4> particleIndices;
  // The index buffers a kind shares among its tasks, by kind (built and dropped by its sharedBuffers).
  std::array<std::shared_ptr<Halvex::CImmutableBuffer>, 16> kindIndexBuffers;
  std::atomic<std::int32_t> groupIdCounter{0};
  std::vector<cEftGroup*> groups;  // in order of creation; changed only by the singleton
  TextureLookup textureLookup;

 private:
  friend class cEftGroup;
  // What the walk does with a group: clear its flags, run its onFrame; and whether the housekeeping
  // looks at it (it may have ended).
  static constexpr std::uint8_t kWalkFlags = 1, kWalkHook = 2, kWalkEnded = 4;

  // The start of update: a new particle count, and the groups that are empty or dead deleted.
  void removeEndedGroups();
  void makeGraphics();

  static inline sEffect* instance_ = nullptr;

  cGraphicsResources* graphics_;
  // Released last: tasks still with the scheduler keep it until they are deleted.
  cEftArena* arena_;
  // Whether a group may have ended since the last look: a frame where none can skips the walk.
  std::atomic<bool> groupsChanged_{true};
  std::unordered_map<std::int32_t, cEftGroup*> byId_;  // the live groups of `groups`
  // One byte a group of `groups`, at its place (kWalkFlags, kWalkHook, kWalkEnded), kept by the group's
  // setters and changes: the walk and the housekeeping read only the groups they have something to do
  // with, not every group's lines, met cold after the draws.
  std::vector<std::uint8_t> walk_;
};

template <class AfterHook>
void sEffect::update(AfterHook afterHook) {
  removeEndedGroups();
  // By index, and only the groups there were: a hook may start effects, which join the list. A group
  // with neither flags nor a hook is not read.
  const std::size_t count = groups.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::uint8_t walk = walk_[i]) {
      cEftGroup* group = groups[i];
      if (walk & kWalkFlags) {
        walk_[i] = walk & ~kWalkFlags;
        group->flags_ = 0;
      }
      if ((walk & kWalkHook) && !group->dead) group->onFrame_(group);
    }
    // Read here, not kept from above: with a hook that reads nothing, the walk reads only its bytes.
    afterHook(groups[i]);
  }
  for (std::size_t i = count; i < groups.size(); ++i) afterHook(groups[i]);
}

}  // namespace Ov
