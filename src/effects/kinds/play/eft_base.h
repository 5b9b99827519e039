#pragma once

// The task every effect element runs as. It keeps the element's timeline (delay, fade-in, keep,
// fade-out) with its phase and fade factor, three animated texture slots, and the placement of the
// element from its group's attachment; it registers its draw every frame and sets up the material of a
// draw. A kind derives from it (or from tEftEmitBase), calls its update first and draws in render.
//
// Threads: update runs as a scheduler job and touches only the task, its block, its group's flags,
// speed and hooks, and the random pool; postUpdate, the draw callback and render run on the game thread.

#include <array>
#include <cstdint>

#include "effects/kinds/definition/eft_param.h"
#include "effects/kinds/play/eft_arena.h"
#include "effects/kinds/play/tex_slot_state.h"
#include "effects/runtime/core/task.h"
#include "effects/runtime/math/attachment.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Halvex {
class CFileTexture;
}

namespace Ov {

class cEftGroup;
class cEftInsBase;
class tCamera;

// What a kind's vertices carry, which decides the shading variants setMaterial may choose.
enum class EftTexturing : std::uint8_t {
  kNone,        // untextured
  kBase,        // one texture coordinate: the single-texture variants
  kMaskAndFlow  // base, mask and flow coordinates: variants 10 and 11 when a mask or flow resolves
};

class tEftBase : public Task, public cEftArenaObject {
 public:
  enum Phase : std::uint8_t { kWaiting = 0, kFadeIn = 1, kKeep = 2, kFadeOut = 3, kDone = 4 };
  enum FrameFlags : std::uint8_t {
    kPaused = 1u << 0,
    kNotDrawn = 1u << 1,
    kStopRequest = 1u << 2,
    kFinish = 1u << 3
  };
  enum Texture { kBaseTexture, kMaskTexture, kFlowTexture, kExtraTexture };
  // A delta below this leaves the timeline and the slots as they are.
  static constexpr float kMinDelta = 0.00001f;

  // Appends itself to the group's tasks.
  tEftBase(const cEftParam& block, cEftGroup* owner);
  // Leaves its group (onTaskRemoved first).
  ~tEftBase() override;

  void update() override;
  void postUpdate() override;
  std::uint8_t getKind() const override { return param.kind; }

  virtual bool isEmitter() const { return false; }
  virtual bool isIdle() const;
  virtual bool collides() const { return false; }
  // Phase 0 ends at once, phases 1 to 3 fade out, 4 stays.
  virtual void stop();
  // Forgets `from` when it is the task's group (the group is being destroyed).
  virtual void detach(cEftGroup* from);
  virtual void updateFade();
  virtual bool canDraw() const;
  virtual void render() {}
  virtual bool isScreenSpace() const { return false; }
  virtual bool usesScreenTexture() const { return false; }
  virtual const cEftParam* getParam() const { return &param; }
  // Serves `target` too, as a shared emitter does; false for every other task.
  virtual bool joinGroup(cEftGroup*) { return false; }

  // The timeline step of one update (d = delta, as update scaled it).
  inline void advanceTime();
  // The drift the global force adds this frame at `at` frames of age.
  Vec3 forceOffset(float at) const;
  // Places the task (instance null) or an emitter instance: see the algorithm in eft_base.cpp. `ready`
  // is 0 before the first placement, then 1, or kPlacedAlone where the last one had no parent.
  static constexpr std::uint8_t kPlacedAlone = 2;
  void calcMatrix(Matrix& out, const cAttachmentRot& at, std::uint8_t& ready, cEftInsBase* instance);
  // calcMatrix of the task, with the case that leaves the matrix as it is tested in the caller.
  inline void calcMatrixInline(Matrix& out, const cAttachmentRot& at, std::uint8_t& ready);
  // Placed without a parent by the last call, which added its zero drift already: with no parent and no
  // force now either, placing again would change no bit of the matrix.
  inline bool placementStays(const cAttachmentRot& at, std::uint8_t ready) const;
  // Shading parameters, variant and constants of a draw; answers the variant.
  std::uint8_t setMaterial(EftTexturing writes);
  // Makes the distortion program (shader slot 10) current for the block's blend mode, fills its
  // constants (texture angle in degrees, amplitudes along and across the trail) and binds the screen
  // picture (the extra texture) to pixel slot 0 and the element's base texture to slot 1.
  void setDirDistConstants(float angle, const float pair[2]);
  // p on the current camera's screen, as fractions of the graphics screen size.
  Vec2 screenPosition(const Vec3& p) const;
  // Whether a and b lie at least the camera's range apart; false when no camera fits the group's mask.
  bool isBeyondCameraRange(const Vec3& a, const Vec3& b) const;
  // The camera mask a draw registers under, from the group's mask now.
  std::uint32_t drawCameraMask() const;
  // The same from the group's mask as this frame's update copied it (groupCameraMask): the registration
  // after the updates reads the task's first line alone, not the group's header behind it as well.
  std::uint32_t registeredCameraMask() const;
  // The camera for the group's mask (the default layer's for mask 0), or null.
  tCamera* findCamera() const;

  // The draw list calls this during the render step.
  void drawCallback();

  // update, updateFade and isBeyondCameraRange of this class, inline where eft_base_update.h is
  // included: the update of a final kind that runs for many tasks a frame calls them without the calls.
  // updateInline answers whether the kind's own step goes on: a delta of at least kMinDelta, not
  // paused and not waiting, as the task stands after the update.
  inline bool updateInline();
  inline void updateFadeInline();
  inline bool isBeyondCameraRangeInline(const Vec3& a, const Vec3& b) const;

  // By line. The first (with the scheduler's task) holds what the registration after the updates reads,
  // which meets every task cold: its state, flags, pass, block and the camera mask copied from the
  // group. The second the rest of the timeline, which the update and the draws read anyway.
  const cEftParam& param;
  cEftGroup* group;
  std::uint8_t frameFlags = 0;  // FrameFlags: the group's flags copied at each update, and the task's own
  std::uint8_t phase = kWaiting;
  std::uint8_t drawPass = 0;
  std::uint8_t matrixReady = 0;
  std::int16_t fadeIn;
  std::int16_t keep;
  std::int16_t fadeOut;
  // The kind's own bits, in the first line beside the timeline: which of its eased tracks may still move
  // (a kind clears a track's bit at init when the track is inactive, and when a once-track ends), so
  // that an update steps, and asks for the lines of, only those. All set until a kind says otherwise.
  std::uint16_t liveTracks = 0xFFFF;
  std::uint32_t groupCameraMask = 0;  // the group's header.cameraMask, copied at creation and each update
  float delayLeft;
  float time = 0.0f;
  float age = 0.0f;
  std::uint32_t frames = 0;
  float fade = 1.0f;
  Vec3 randomAngles;
  std::array<cEftTexSlotState, 3> slots;
  std::array<const Halvex::CFileTexture*, 4> textures = {};
};

}  // namespace Ov
