#pragma once

// PARTICLE (kind 1): the emitter kind that launches points, lines, triangles or quads from an emission
// shape. Each particle eases its speed, size, colour and spin over its life, may rise and fall, wander
// and bounce off its group's collision shapes; an instance may travel and turn so that one emitter
// draws a path. All live particles of an emitter are drawn with one indexed draw (particle_draw.cpp).
//
// Threads: particle updates run as the emitter's range jobs and write only their particle; the
// instances and the pool's lists change only in the emitter's update and sequential update. The jobs
// also pick the particles that will take a vertex slot, so the draw need not walk the pool again.
// Where the block allows, the emitter keeps the fields a step changes apart from the records, in live
// order (cParticleHot): code outside the emitter calls releaseRecords before it reads or writes a live
// record.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "effects/kinds/emitter/eft_emit_base.h"
#include "effects/kinds/particle/life_curve.h"
#include "effects/kinds/particle/particle_geometry.h"
#include "effects/kinds/particle/particle_hot.h"
#include "effects/kinds/particle/particle_param.h"
#include "effects/kinds/particle/particle_vertices.h"
#include "effects/runtime/core/job_work.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/graphics/temp_buffer_pool.h"
#include "effects/runtime/math/matrix.h"

namespace Halvex {
class CInputLayoutData;
}

namespace Ov {

class cGraphicsResources;
class sEffect;
class sGraphics;

class cEftParticleIns : public cEftInsBase {
 public:
  cEftParticleIns(tEftEmitBase* owner, cEftGroup* target);

  void updateMatrix() override;
  bool followsParent() const override;

  cEasing<float> moveSpeed;
  cEasing<Vec3> turn;
  Matrix origin = Matrix::Identity();
  Vec3 travel;
  float fallSpeed = 0.0f;
  // Where the emitter places the instance before travel, camera and turn apply.
  Matrix placed = Matrix::Identity();
  std::uint8_t placedReady = 0;
};

struct cParticleStep;
struct cParticleLaunch;

// A wandering particle's target direction and the frames until it picks the next.
struct cParticleWander {
  Vec3 target;
  float timer;
};

// Members are laid out by use. A frame's step and the retiring read the base's last fields (instance to
// fade) and this record's first ones (speed to height): 124 bytes, which the pool places on two cache
// lines of their own (tEftParticle's constructor). The colours a particle eases between are read only
// where the block jitters hue; what only some emitters use (spin, pulse, wander) comes last.
class cEftParticlePrim : public cEftPrimBase {
 public:
  void reset() override;
  bool spawn(cEftInsBase* at) override;
  // spawn() of an idle record, with what its emitter's launches at `at` share worked out once.
  void launch(cEftInsBase* at, const cParticleLaunch& shared);
  void update() override;
  std::uint16_t poolIndex() const override { return index; }

  // The prim job: updates a run of live particles.
  static void UpdateRun(cEftPrimBase* const* prims, std::uint32_t count);
  // The same, retiring the done particles in the pass (tEftEmitBase::SortingPrimJob).
  static std::pair<std::uint32_t, std::uint32_t> UpdateAndSortRun(tEftEmitBase& emitter, cEftPrimBase** prims,
                                                                  std::uint32_t count, std::uint16_t* retired,
                                                                  std::uint32_t job);

  cParticleTrack speed;
  Vec3 position;
  Vec3 direction;
  float lift = 0.0f;
  float width3[3] = {};   // start, end, mid
  float height3[3] = {};  // start, end, mid
  std::uint32_t color = 0;
  float width = 0.0f;
  float height = 0.0f;
  std::uint32_t colorStart = 0;
  std::uint32_t colorEnd = 0;
  std::uint32_t colorMid = 0;
  std::uint16_t index = 0;
  // The emitter's stamp (tEftParticle::launchStamp_) when the slots, spins and pulse hold what its
  // launches write alike, 0 when they may not.
  std::uint16_t launchStamp = 0;
  Vec3 side;
  cParticleTrack spin[3];
  cParticleTrack pulse;
  Vec3 wanderTarget;
  float wanderTimer = 0.0f;

 private:
  // Rounds the record up to whole lines (the pool's placement needs it; the constructor checks).
  std::uint8_t lineFill_[16] = {};

  const cEftParticleParam& param() const;
  // reset() from the emitter's block.
  void drawTimes(const cEftParticleParam& p);
  bool collide(const Vec3& before);
  // The update of the record or of the emitter's hot state (cParticleHot) with what its emitter
  // shares worked out beforehand.
  // `colors`: the start, mid and end colours of a hot state whose block jitters hue; `pulse` and
  // `wander`: its pulse track and wander target where the block has them.
  template <class State>
  static void Step(State& s, const cParticleStep& shared, const std::uint32_t* colors = nullptr,
                   cParticleTrack* pulse = nullptr, cParticleWander* wander = nullptr);
  // UpdateRun for the particles of `owner`, picking the drawn particles where its step picks them, and
  // retiring into `retired` (kSorts) as tEftEmitBase::SortingPrimJob does.
  template <bool kSorts>
  static std::pair<std::uint32_t, std::uint32_t> Run(const tEftParticle& owner, cEftPrimBase** prims,
                                                     std::uint32_t count, std::uint16_t* retired,
                                                     std::uint32_t job);
  // Walk over the hot states of the emitter's block `job`, retiring in the pass; kSides: with the
  // colours or pulse tracks beside them.
  template <bool kPicks, bool kSides>
  static std::pair<std::uint32_t, std::uint32_t> WalkHot(cEftPrimBase** prims, std::uint32_t count,
                                                         std::uint16_t* retired, std::uint32_t job,
                                                         const cParticleStep& shared);
  // What pulse and wander add to the step of hot state i, which the lane step stepped.
  static void StepLaneExtras(cParticleHotChunk& hot, std::uint32_t i, const cParticleStep& shared,
                             cParticleTrack* pulse, cParticleWander* wander);
  template <bool kPicks, bool kSorts>
  static std::pair<std::uint32_t, std::uint32_t> Walk(cEftPrimBase** prims, std::uint32_t count,
                                                      std::uint16_t* retired, std::uint32_t job,
                                                      const cParticleStep& shared);
};

// The particle's drawn alpha: its colour's alpha times its fade, clamped and truncated; 0 takes no slot.
template <class Particle>
[[gnu::always_inline]] inline std::uint8_t DrawnAlpha(const Particle& particle) {
  return std::uint8_t(std::clamp(float(particle.color >> 24) * particle.fade, 0.0f, 255.0f));
}

// The drawn alpha of a particle that takes a vertex slot (in use, of some size, not fully transparent),
// 0 for any other.
template <class Particle>
[[gnu::always_inline]] inline std::uint8_t SlotAlpha(const Particle& particle) {
  if (!particle.inUse()) return 0;
  if (!(particle.width * particle.width + particle.height * particle.height > 0.00001f)) return 0;
  return DrawnAlpha(particle);
}

// Whether drawn entries carry slot 0's window (left, right, top, bottom) themselves.
template <class Entry>
concept DrawnEntryWithWindow = requires(Entry& entry) {
  entry.uv;
};

// The drawn-list entry of a particle with a slot: its `alpha` (SlotAlpha), and slot 0's window `uv` where
// entries carry one (the draw has it otherwise).
// `state` is the particle's record or the state its emitter keeps for it.
template <class Entry = cDrawnParticle, class State>
[[gnu::always_inline]] inline Entry DrawnEntry(const cEftParticlePrim& particle, const State& state,
                                               std::uint8_t alpha, const float uv[4]) {
  const std::uint32_t color = (state.color & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24);
  if constexpr (DrawnEntryWithWindow<Entry>) {
    return {&particle, state.position, state.width, state.height, color, {uv[0], uv[1], uv[2], uv[3]}};
  } else {
    return {&particle, state.position, state.width, state.height, color};
  }
}
template <class Entry = cDrawnParticle>
[[gnu::always_inline]] inline Entry DrawnEntry(const cEftParticlePrim& particle, std::uint8_t alpha,
                                               const float uv[4]) {
  return DrawnEntry<Entry>(particle, particle, alpha, uv);
}
template <class Entry = cDrawnParticle>
requires(!DrawnEntryWithWindow<Entry>) [[gnu::always_inline]] inline Entry
    DrawnEntry(const cEftParticlePrim& particle, std::uint8_t alpha) {
  return DrawnEntry<Entry>(particle, alpha, nullptr);
}

// The live list visits pool slots in launch order, which turns random once slots are reused, so the
// hardware does not see the next record coming: the update fetches a record a few ahead, the lines its
// emitter's step reads.
inline constexpr std::uint32_t kPrefetchAhead = 16;

class tEftParticle : public tEftEmitBase {
 public:
  // The four ways of drawing, chosen from the block's texture slots.
  enum class DrawPath : std::uint8_t { kUntextured, kTextured, kMasked, kCellBlend };
  // Visible particles per vertex-writing job where the jobs are shared among threads (a whole range of
  // `drawn` on one thread).
  static constexpr std::uint32_t kParticlesPerWriteJob = 64;

  tEftParticle(const cEftParam& block, cEftGroup* owner);

  void update() override;
  void updateSequential() override;
  void finishSequential() override;
  void stop() override;
  void postUpdate() override;
  // Hands the live particles' records back their state (the emitter may keep the step's fields apart,
  // cParticleHot): call before reading or writing a live record outside the emitter's own update and
  // draw. The next update takes the state up again.
  void releaseRecords();
  bool collides() const override { return (particleParam.particleFlags & kPtclCollides) != 0; }
  void render() override;
  std::int32_t emissionLife() const override;
  bool emit(cEftInsBase* instance) override;
  cEftPrimBase* getPrim(std::uint16_t index) override { return index < poolCount ? &pool[index] : nullptr; }
  std::unique_ptr<cEftInsBase> newInstance(cEftGroup* target) override;

  // Whether particles are launched around the origin and drawn through the instance matrix.
  bool isLocal() const;

  DrawPath choosePath() const;
  // Fills `drawn` with the particles that take a vertex slot, in live order; answers their count.
  std::uint32_t collectDrawn();
  // The same `drawn` as the draw takes it: the list the particle jobs picked when nothing changed since
  // (collectDrawn otherwise); answers its count.
  std::uint32_t drawnForDraw();
  // The vertices `drawn` takes: at most 4 x 5,120, so 32 bits hold them.
  std::uint32_t drawnVertexCount() const {
    return ParticleVertexCount(particleParam.primType()) * drawn.count();
  }
  // Queues the range jobs that write the vertices of `drawn` (vertex slots in that order) into
  // `vertices`, written at once without a scheduler; WriteQueuedVertices runs them.
  void queueVertices(std::uint8_t* vertices, std::uint32_t stride, DrawPath path);
  // Runs the vertex jobs that emitters of `layer` queued, in one batch on the workers while the calling
  // thread sleeps (it would only wait for them).
  static void WriteQueuedVertices(std::uint8_t layer);
  // queueVertices and WriteQueuedVertices for this emitter alone.
  void writeVertices(std::uint8_t* vertices, std::uint32_t stride, DrawPath path);
  // The emitters whose vertices this one's draw writes with its own in one batch, after `run`'s (this
  // one): those of its group listed after it that draw on `path` (untextured or textured, whose
  // vertices do not depend on the material) on the same layer and pass this frame, from the list the
  // particle jobs picked.
  void gatherDrawRun(DrawPath path, std::vector<tEftParticle*>& run) const;

  const cEftParticleParam& particleParam;
  const cLifeCurve widthCurve;
  const cLifeCurve heightCurve;
  const cLifeCurve colorCurve;
  std::unique_ptr<cOvEftPGeometry> shapeObject;
  // Frees a pool made by the constructor; the records start `lead` bytes into their storage.
  struct PoolDeleter {
    std::uint16_t count;
    std::uint16_t lead;
    void operator()(cEftParticlePrim* records) const;
  };
  std::unique_ptr<cEftParticlePrim[], PoolDeleter> pool;
  std::uint16_t poolCount = 0;
  std::uint8_t emittedThisFrame = 0;
  std::uint32_t vertexCount = 0;
  cDrawnList drawn;

 private:
  struct cParticleDraw {
    cParticleView view;
    std::uint8_t* vertices = nullptr;
    std::uint32_t stride = 0;
    DrawPath path = DrawPath::kUntextured;
    // Made once a draw for all its jobs, from the fields above.
    std::optional<cParticleWriter> writer;
  };
  static void WriteRun(void* object, ItemRange items);
  // What another emitter's draw wrote for this one's this frame (gatherDrawRun): where in its map.
  struct cWrittenAhead {
    bool valid = false;
    std::uint32_t poolResets = 0;
    cTempBufferPool::Allocation allocation;
    std::uint32_t firstVertex = 0;
    std::uint32_t count = 0;
  };
  // Draws what another emitter's draw wrote for this one under the same view and layout; false (the
  // draw writes its own) where nothing was or it no longer fits.
  bool drawWrittenAhead(cGraphicsResources& resources, const Halvex::CInputLayoutData* layouts,
                        std::uint32_t format);
  // Maps the vertices of this emitter and of those gatherDrawRun finds, writes them in one batch and
  // binds this one's; false when the map was refused.
  bool writeDrawRun(cGraphicsResources& resources, const Halvex::CInputLayoutData* layouts,
                    std::uint32_t format, DrawPath path);
  void keptRange(std::uint32_t job, cEftPrimBase* const* prims, std::uint32_t kept) override;
  // Makes the cell-blending program current with its constants and the base texture; false when the
  // program was not built.
  bool useCellBlending(sEffect& effect, sGraphics& graphics);
  cParticleView currentView() const;

  // What the frame's particle jobs may leave out, worked out by the sequential update for its jobs.
  struct cStepPicks {
    // The jobs pick the drawn particles as they step them: no particle spins and slot 0's window is
    // the block's for every particle.
    bool picks = false;
    float window[4] = {};  // slot 0's: left, right, top, bottom
    // Slot i's step changes its state: it has a texture to step (id 3 on) and is not a scroll of zero
    // speed with an inactive threshold.
    bool slotMoves[3] = {};
  };
  friend struct cParticleStep;
  friend struct cParticleLaunch;
  friend class cEftParticlePrim;
  void planStep();
  // launch() with the particles' own spawn, made without calls through pointers.
  std::uint32_t launchParticles(cEftInsBase* instance);

  // What a launch takes from the block alone at the group's scale, worked out on an update's first
  // launch for all its others: where the block draws no random number for a part (no jitter), the part
  // is the value that launch would work out.
  struct cLaunchSet {
    bool ready = false;
    float scale = 0.0f;
    float speedShape = 0.0f;
    bool widthFixed = false;
    bool heightFixed = false;
    float width3[3] = {};
    float height3[3] = {};
    cParticleTrack pulse;
    // Axis a has no jitter: its ends are fixed; with equal ends its track does not depend on the life
    // either (spinWhole) and is copied as it is.
    bool spinFixed[3] = {};
    bool spinWhole[3] = {};
    float spinShape[3] = {};
    float spinFrom[3] = {};
    float spinTo[3] = {};
    cParticleTrack spin[3];
  };
  const cLaunchSet& launchSet(float scale) {
    if (!launchSet_.ready ||
        std::bit_cast<std::uint32_t>(launchSet_.scale) != std::bit_cast<std::uint32_t>(scale))
      prepareLaunches(scale);
    return launchSet_;
  }
  void prepareLaunches(float scale);
  // The stamp launches give records whose slots, spins and pulse they write alike: where every launch
  // writes the same values there (no random start, no spin), a record stamped so still holds them and
  // its launch leaves those lines alone. 0 where launches differ there.
  std::uint16_t launchPartsStamp(const cLaunchSet& set) const;
  // A new stamp: the records' launch parts may have changed.
  void forgetLaunchParts();

  // Writes the hot states back to the records and keeps them.
  void syncRecords() const;
  // Takes up the hot states of live[from] on.
  void gatherHot(std::size_t from);
  // After the step: drops the emptied blocks, packs those with many retired places and joins neighbours
  // that fit in one.
  void joinHotBlocks();
  cParticleHotChunk& hotChunk(std::uint32_t chunk) { return hot_[chunk]; }
  std::uint32_t* hotColors(std::uint32_t chunk) {
    return hotColors_.data() + std::size_t(chunk) * kPrimsPerJob * 3;
  }
  cParticleTrack* hotPulses(std::uint32_t chunk) {
    return hotPulses_.data() + std::size_t(chunk) * kPrimsPerJob;
  }
  cParticleWander* hotWanders(std::uint32_t chunk) {
    return hotWanders_.data() + std::size_t(chunk) * kPrimsPerJob;
  }
  // Whether the draw reads no more of a record than its drawn entry.
  bool drawsFromPicked() const;

  cStepPicks stepPicks_;
  cLaunchSet launchSet_;
  std::uint16_t launchStamp_ = 1;
  // What the frame's particle jobs share, worked out once by the sequential update.
  std::shared_ptr<cParticleStep> stepShared_;
  cParticleDraw drawState;
  cWrittenAhead writtenAhead_;
  // Whether `drawn` is what the particle jobs picked, with nothing changed since.
  bool drawnFresh_ = false;
  // The hot states of `live` while hotOwns_, in blocks of up to kPrimsPerJob places that follow `live`
  // in order. Each block is one range of the step's jobs. A state stays in its place for its whole life
  // and leaves a hole when it retires: only a block that holes have thinned is packed, and neighbours
  // that fit in one are joined. A block lives in a chunk of kPrimsPerJob places of hot_.
  struct cHotBlock {
    std::uint32_t chunk;
    std::uint32_t count;  // places taken, live or retired (phase kIdle)
    std::uint32_t live;
  };
  // Moves a block's live states to its front, in order.
  void packHotBlock(cHotBlock& block);
  std::vector<cParticleHotChunk> hot_;
  // Where the block jitters hue: each state's start, mid and end colours, three a place of hot_.
  std::vector<std::uint32_t> hotColors_;
  // Where the block pulses along a track (modes 1 and 2): each state's pulse track.
  std::vector<cParticleTrack> hotPulses_;
  // Where the block wanders: each state's target and timer.
  std::vector<cParticleWander> hotWanders_;
  std::vector<cHotBlock> hotBlocks_;
  std::vector<std::uint32_t> freeChunks_;
  bool hotOwns_ = false;
  bool hotStepped_ = false;
};

// Builds (or drops) the effect singleton's particle index buffers: 5,120 particles of each prim type.
void ParticleIndexBuffers(sEffect& effect, bool release);

// Enters the kind's factory, default block, count check and index buffers into the kind table; call
// after RegisterEffectKinds and before the effect singleton is made. Later calls do nothing.
void RegisterParticleKind();

}  // namespace Ov
