#pragma once

// The fields a frame's step reads and writes of the particles that neither collide, spin nor move
// texture slots, kept by their emitter apart from the records (tEftParticle): one particle as
// cParticleHot, and blocks of them field by field (cParticleHotChunk), so that the common step runs
// several particles at once (HotLaneStepper).

#include <cstdint>
#include <cstring>

#include "effects/kinds/particle/particle_param.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

class cEftInsBase;
class cEftPrimBase;
struct cDrawnParticle;
class cEftParticlePrim;

// A float easing kept as plain data: a particle carries five (speed, spin, pulse), and its bytes are what
// the frame's update and draw walk. It steps and answers as cEasing<float> does.
struct cParticleTrack : cEasingBase {
  void setTrack(float trackDuration, std::uint8_t loopKind, std::uint8_t curve, float shape, float from,
                float to);
  void advance(float dt) { advanceValues(currentValue, fromValue, toValue, dt); }
  // advance() of an active track whose start weight at the current time the caller has worked out
  // already (startWeight: `weighed` is its answer).
  void advanceWeighed(bool weighed, float w, float dt) {
    if (weighed) currentValue = EasingBlend(fromValue, toValue, w);
    passTime(currentValue, fromValue, toValue, dt);
  }

  float currentValue = 0.0f;
  float fromValue = 0.0f;
  float toValue = 0.0f;
};

// One particle's hot state: what its step reads and writes. While the emitter keeps it, the record holds
// these fields as they were at launch (cParticleHotChunk::gather), and gets them back when it retires
// or a reader needs it.
struct cParticleHot {
  void store(cEftParticlePrim& record) const;
  bool inUse() const { return phase != 255 && phase != 4; }

  cParticleTrack speed;
  Vec3 position;
  Vec3 direction;
  float lift;
  float width;
  float height;
  std::uint32_t color;
  float time;
  float age;
  float fade;
  float width3[3];
  float height3[3];
  cEftInsBase* instance;
  std::int16_t fadeIn;
  std::int16_t keep;
  std::int16_t fadeOut;
  std::uint16_t total;
  std::uint8_t phase;
};

// What the drawn-particle pick reads of a hot state (SlotAlpha, DrawnEntry).
struct cParticleHotLook {
  bool inUse() const { return phase != 255 && phase != 4; }
  Vec3 position;
  float width;
  float height;
  std::uint32_t color;
  float fade;
  std::uint8_t phase;
};

// kPlaces hot states in groups of kLanes, each field of a group kLanes wide: the step takes a group at a
// time and reads a chunk as one run of lines.
struct alignas(64) cParticleHotChunk {
  static constexpr std::uint32_t kPlaces = 256;
  static constexpr std::uint32_t kLanes = 8;
  // How many groups ahead of the step its fetches run: the time a group's lines take to come in from
  // memory is that of several groups' steps. Further ahead only fills the miss buffers sooner.
  static constexpr std::uint32_t kGroupsAhead = 4;

  // The fields the common step writes come first, on lines of their own, so that the lines of those it
  // only reads stay clean and are not written back each frame.
  struct alignas(64) Group {
    float x[kLanes];
    float y[kLanes];
    float z[kLanes];
    float lift[kLanes];
    float age[kLanes];
    float time[kLanes];
    float speedElapsed[kLanes];
    float fade[kLanes];
    float speedCurrent[kLanes];
    float width[kLanes];
    float height[kLanes];
    std::uint32_t color[kLanes];
    std::uint8_t phase[kLanes];
    std::uint8_t speedLoop[kLanes];
    std::uint8_t speedMode[kLanes];
    std::uint16_t total[kLanes];
    std::int16_t fadeIn[kLanes];
    std::int16_t keep[kLanes];
    std::int16_t fadeOut[kLanes];
    float speedDuration[kLanes];
    float speedFrom[kLanes];
    float speedTo[kLanes];
    float width3[3][kLanes];
    float height3[3][kLanes];
    float dx[kLanes];
    float dy[kLanes];
    float dz[kLanes];
    float speedParam[kLanes];
    cEftInsBase* instance[kLanes];

    cParticleHotLook look(std::uint32_t l) const {
      return {{x[l], y[l], z[l]}, width[l], height[l], color[l], fade[l], phase[l]};
    }
  };

  cParticleHot get(std::uint32_t i) const;
  void set(std::uint32_t i, const cParticleHot& state);
  // set() with the hot fields of a record, straight from it (a launch, while its lines are in cache).
  void gather(std::uint32_t i, const cEftParticlePrim& record);
  cParticleHotLook look(std::uint32_t i) const { return groups[i / kLanes].look(i % kLanes); }
  cEftInsBase* instance(std::uint32_t i) const { return groups[i / kLanes].instance[i % kLanes]; }
  // Place `from`'s state to place `to`.
  void move(std::uint32_t to, std::uint32_t from);
  // Copies `count` states from place `from` of `source` to place `to` of this chunk (in order, so the
  // ranges may overlap where `to` is not past `from`).
  void copy(std::uint32_t to, const cParticleHotChunk& source, std::uint32_t from, std::uint32_t count);

  Group groups[kPlaces / kLanes];
};

// What the lane step (HotLaneStepper) needs of the emitter: its frame's delta and gravity, the colours, the
// colour cycle and the flags that shape width and height. It applies where the speed track's curve serves the
// size curves (and the colour curve unless the colour cycles), no force takes part, and the height follows
// the width or its curve. What pulses and wander add to a particle comes after, one at a time
// (cEftParticlePrim::StepLaneExtras), since they draw random numbers in the particles' order.
struct cHotLaneStep {
  float d;
  float gravity;
  std::uint32_t colors[3];  // start, mid, end: the block's, where no particle has colours of its own
  std::uint8_t colorCycle;  // frames a colour cycle takes; 0: the colour follows the size curve
  bool widthBySpeed;
  bool heightIsWidth;
  // Where the block's speed curve is linear: the lanes then step linear tracks alone, and leave the
  // power curves' weights out (StepHotLanesForCpu).
  bool linear;
  // The colours' channels start, mid and the steps mid - start and end - mid, each as eight equal lanes
  // (setChannels): read as they are by every group, where a call of the step built them for itself.
  alignas(32) float ramp[4][4][8];

  void setChannels() {
    for (int k = 0; k < 4; ++k) {
      const float start = float((colors[0] >> (8 * k)) & 0xFF), mid = float((colors[1] >> (8 * k)) & 0xFF);
      const float end = float((colors[2] >> (8 * k)) & 0xFF);
      const float values[4] = {start, mid, mid - start, end - mid};
      for (int c = 0; c < 4; ++c) {
        for (float& lane : ramp[c][k]) lane = values[c];
      }
    }
  }
};

// What the lane step answers of a group (bit l: lane l): the idle lanes (phase 255 before the step), the
// lanes it stepped, and of those the ones still in use, with their SlotAlpha (pulses change the size
// after it, and with it the alpha).
struct cHotGroupStep {
  std::uint32_t idle;
  std::uint32_t stepped;
  std::uint32_t inUse;
  std::uint8_t alphas[cParticleHotChunk::kLanes];
};

// Bit l: lane l of the group has phase 255 (idle), all eight lanes at once.
inline std::uint32_t IdleLanes(const cParticleHotChunk::Group& group) {
  static_assert(cParticleHotChunk::kLanes == 8);
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  std::uint64_t v;
  std::memcpy(&v, group.phase, sizeof v);
  const std::uint64_t x = ~v;                                       // idle lanes are zero bytes now
  const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);  // the top bit of each zero byte
  return std::uint32_t(((zero >> 7) * 0x0102040810204080ull) >> 56);
}

// Whether none of a group's eight drawn alphas is 0.
inline bool AllNonZero(const std::uint8_t (&alphas)[cParticleHotChunk::kLanes]) {
  std::uint64_t v;
  std::memcpy(&v, alphas, sizeof v);
  return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0;
}

// Writes the drawn entries (DrawnEntry) of `count` (at most 32) groups in a row, from `groups` on, all of
// whose states take a slot, with the drawn alphas of `steps` (one a group); prims: their records, eight a
// group. Sets bit k of `oneInstance` where group k's states all come from one instance.
using WholeGroupPick = void (*)(const cParticleHotChunk::Group* const& groups,
                                const cHotGroupStep* const& steps, const std::uint32_t& count,
                                cEftPrimBase* const* const& prims, cDrawnParticle* const& out,
                                std::uint32_t& oneInstance);
// The pick built for this processor, asked for once a frame: a call per group that chose the build would
// cost a third of the pick, and one call takes a run of groups.
WholeGroupPick WholeGroupPicker();

// A lane step: steps the states of groups [first, end) of `chunk`'s places [0, count) that take the
// common path (in use, a linear or power speed track inside its duration and not reaching its end, its
// time the particle's), several at a time, exactly as the particle's scalar step would, up to the pulse
// and wander. `next`: the chunk the thread steps after this one, whose first groups the fetches reach
// into, or null. `colors`: start, mid and end of each place, or null where the step's colours serve all.
// Answers each group's lanes in `steps` (one a group, indexed from the chunk's first).
using HotLaneStepper = void (*)(cParticleHotChunk& chunk, const std::uint32_t& count,
                                const std::uint32_t& first, const std::uint32_t& end,
                                const cParticleHotChunk* const& next, const cHotLaneStep& step,
                                const std::uint32_t* const& colors, cHotGroupStep* const& steps);
// The lane step built for this processor and for what `step` and `ownColors` (colours a particle) leave
// out, asked for once a frame: the choice at every call took about a tenth of a span of four groups
// outside the lanes.
HotLaneStepper StepHotLanesForCpu(const cHotLaneStep& step, bool ownColors);

}  // namespace Ov
