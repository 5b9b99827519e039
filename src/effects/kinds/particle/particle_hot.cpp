#include "effects/kinds/particle/particle_hot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include <xmmintrin.h>

#include "effects/kinds/particle/eft_particle.h"
#include "platform/system/cpu_dispatch.h"

namespace Ov {

// The others the step only reads.
void cParticleHot::store(cEftParticlePrim& record) const {
  record.speed = speed;
  record.position = position;
  record.direction = direction;
  record.lift = lift;
  record.width = width;
  record.height = height;
  record.color = color;
  record.time = time;
  record.age = age;
  record.fade = fade;
  record.phase = phase;
}

namespace {

// Pairs each field of a state with its place in lane `l` of a group.
template <class State, class Group, class Each>
void EachLaneField(State& s, Group& g, std::uint32_t l, Each&& each) {
  each(s.speed.loop, g.speedLoop[l]), each(s.speed.mode, g.speedMode[l]);
  each(s.speed.curveParam, g.speedParam[l]), each(s.speed.elapsed, g.speedElapsed[l]);
  each(s.speed.duration, g.speedDuration[l]), each(s.speed.currentValue, g.speedCurrent[l]);
  each(s.speed.fromValue, g.speedFrom[l]), each(s.speed.toValue, g.speedTo[l]);
  each(s.position.x, g.x[l]), each(s.position.y, g.y[l]), each(s.position.z, g.z[l]);
  each(s.direction.x, g.dx[l]), each(s.direction.y, g.dy[l]), each(s.direction.z, g.dz[l]);
  each(s.lift, g.lift[l]), each(s.width, g.width[l]), each(s.height, g.height[l]), each(s.color, g.color[l]);
  each(s.time, g.time[l]), each(s.age, g.age[l]), each(s.fade, g.fade[l]);
  for (int k = 0; k < 3; ++k) each(s.width3[k], g.width3[k][l]), each(s.height3[k], g.height3[k][l]);
  each(s.instance, g.instance[l]), each(s.fadeIn, g.fadeIn[l]), each(s.keep, g.keep[l]);
  each(s.fadeOut, g.fadeOut[l]), each(s.total, g.total[l]), each(s.phase, g.phase[l]);
}

}  // namespace

cParticleHot cParticleHotChunk::get(std::uint32_t i) const {
  cParticleHot s;
  EachLaneField(s, groups[i / kLanes], i % kLanes, [](auto& to, const auto& from) { to = from; });
  return s;
}

void cParticleHotChunk::set(std::uint32_t i, const cParticleHot& s) {
  EachLaneField(s, groups[i / kLanes], i % kLanes, [](const auto& from, auto& to) { to = from; });
}

void cParticleHotChunk::gather(std::uint32_t i, const cEftParticlePrim& record) {
  EachLaneField(record, groups[i / kLanes], i % kLanes, [](const auto& from, auto& to) { to = from; });
}

namespace {

// Calls each(the arrays of one field, one from each group) for every field of a group.
template <class Each, class... Groups>
void EachField(Each&& each, Groups&... g) {
  each(g.phase...), each(g.speedLoop...), each(g.speedMode...), each(g.total...), each(g.fadeIn...);
  each(g.keep...), each(g.fadeOut...), each(g.speedElapsed...), each(g.speedDuration...), each(g.time...);
  each(g.speedFrom...), each(g.speedTo...);
  for (int k = 0; k < 3; ++k) each(g.width3[k]...), each(g.height3[k]...);
  each(g.x...), each(g.y...), each(g.z...), each(g.dx...), each(g.dy...), each(g.dz...), each(g.lift...);
  each(g.age...), each(g.fade...), each(g.speedCurrent...), each(g.width...), each(g.height...);
  each(g.color...), each(g.speedParam...), each(g.instance...);
}

}  // namespace

void cParticleHotChunk::move(std::uint32_t to, std::uint32_t from) { copy(to, *this, from, 1); }

void cParticleHotChunk::copy(std::uint32_t to, const cParticleHotChunk& source, std::uint32_t from,
                             std::uint32_t count) {
  for (std::uint32_t k = 0; k < count;) {
    const std::uint32_t a = (to + k) % kLanes, b = (from + k) % kLanes;
    const Group& out = source.groups[(from + k) / kLanes];
    Group& into = groups[(to + k) / kLanes];
    if (b != 0 || count - k < kLanes) {
      EachField([a, b](auto* into, const auto* out) { into[a] = out[b]; }, into, out);
      k += 1;
    } else if (a == 0) {
      EachField([](auto* into, const auto* out) { std::copy_n(out, kLanes, into); }, into, out);
      k += kLanes;
    } else {
      // A whole group to lanes a on of one group and the lanes before a of the next, which may be the
      // group itself: read before written.
      Group& next = groups[(to + k) / kLanes + 1];
      EachField(
          [a](auto* first, auto* second, const auto* lanes) {
            std::remove_const_t<std::remove_pointer_t<decltype(lanes)>> both[2 * kLanes];
            std::copy_n(first, kLanes, both);
            std::copy_n(second, kLanes, both + kLanes);
            std::copy_n(lanes, kLanes, both + a);
            std::copy_n(both, kLanes, first);
            std::copy_n(both + kLanes, kLanes, second);
          },
          into, next, out);
      k += kLanes;
    }
  }
}

// Every helper that takes or answers vectors is always inlined, also in unoptimised builds (lambdas
// among them too): a real call between the AVX2 step and a helper built without AVX2 would pass
// 32-byte vectors in different places. The ABI note on such vectors then does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

// Eight lanes; on processors without 32-byte vectors the compiler splits them in two.
typedef float Floats __attribute__((vector_size(32)));
typedef std::int32_t Ints __attribute__((vector_size(32)));
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint64_t Quads2 __attribute__((vector_size(16)));
typedef std::int16_t Shorts8 __attribute__((vector_size(16)));
typedef std::uint16_t Words8 __attribute__((vector_size(16)));
constexpr std::uint32_t kLanes = cParticleHotChunk::kLanes;
static_assert(kLanes * sizeof(float) == sizeof(Floats));

template <class V, class T>
[[gnu::always_inline]] inline V Load(const T* at) {
  V v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <class V, class T>
[[gnu::always_inline]] inline void Store(T* at, const V& v) {
  std::memcpy(at, &v, sizeof v);
}
[[gnu::always_inline]] inline Floats Splat(float f) { return Floats{} + f; }
[[gnu::always_inline]] inline Ints Splat(std::int32_t i) { return Ints{} + i; }
[[gnu::always_inline]] inline Ints Bits(Floats f) { return __builtin_bit_cast(Ints, f); }
[[gnu::always_inline]] inline Floats FromBits(Ints i) { return __builtin_bit_cast(Floats, i); }
// mask lanes (all ones) from a, the others from b.
[[gnu::always_inline]] inline Ints Pick(Ints mask, Ints a, Ints b) { return (mask & a) | (~mask & b); }
[[gnu::always_inline]] inline Floats Pick(Ints mask, Floats a, Floats b) {
  return FromBits(Pick(mask, Bits(a), Bits(b)));
}
// Eight bytes from `at` as lanes, and lanes (byte values) to eight bytes: by way of 16-bit lanes, since
// the compiler takes an 8-byte vector apart one byte at a time. `kWide`: the copies built with AVX2 or
// AVX-512, where one instruction widens what GCC builds from two halves and a join (five).
typedef std::uint64_t RawBytes8 __attribute__((may_alias));
typedef std::int16_t RawShorts8 __attribute__((vector_size(16), may_alias));
template <bool kWide = false>
[[gnu::always_inline]] inline Ints ByteInts(const std::uint8_t* at) {
  if constexpr (kWide) {
    Ints v;
    asm("vpmovzxbd %1, %0" : "=v"(v) : "m"(*reinterpret_cast<const RawBytes8*>(at)));
    return v;
  }
  std::uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  const Bytes16 low = __builtin_bit_cast(Bytes16, Quads2{bytes, 0});
  const Bytes16 words =
      __builtin_shuffle(low, Bytes16{}, Bytes16{0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16, 7, 16});
  return __builtin_convertvector(__builtin_bit_cast(Words8, words), Ints);
}
[[gnu::always_inline]] inline void StoreBytes(std::uint8_t* at, Ints lanes) {
  const Bytes16 words = __builtin_bit_cast(Bytes16, __builtin_convertvector(lanes, Words8));
  const Bytes16 bytes =
      __builtin_shuffle(words, Bytes16{0, 2, 4, 6, 8, 10, 12, 14, 0, 2, 4, 6, 8, 10, 12, 14});
  std::memcpy(at, &bytes, kLanes);
}
template <bool kWide = false>
[[gnu::always_inline]] inline Ints Int16Ints(const std::int16_t* at) {
  if constexpr (kWide) {
    Ints v;
    asm("vpmovsxwd %1, %0" : "=v"(v) : "m"(*reinterpret_cast<const RawShorts8*>(at)));
    return v;
  }
  return __builtin_convertvector(Load<Shorts8>(at), Ints);
}
template <bool kWide = false>
[[gnu::always_inline]] inline Ints Uint16Ints(const std::uint16_t* at) {
  if constexpr (kWide) {
    Ints v;
    asm("vpmovzxwd %1, %0" : "=v"(v) : "m"(*reinterpret_cast<const RawShorts8*>(at)));
    return v;
  }
  return __builtin_convertvector(Load<Words8>(at), Ints);
}

// start -> mid for f below one half, mid -> end above, with the scalar step's float steps.
[[gnu::always_inline]] inline Floats ThreeWay(const float (&values)[3][kLanes], Floats f) {
  const Floats start = Load<Floats>(values[0]), end = Load<Floats>(values[1]), mid = Load<Floats>(values[2]);
  const Floats first = start + (mid - start) * (2.0f * f);
  const Floats second = mid + (end - mid) * (2.0f * f - 1.0f);
  return Pick(f < 0.5f, first, second);
}

// Bit l: lane l of `mask` (each lane all ones or zero) is set: the sign bits of each half, gathered by
// the instruction every x86-64 processor has for four lanes; with `kWide`, all eight at once.
template <bool kWide = false>
[[gnu::always_inline]] inline std::uint32_t LaneMask(Ints mask) {
  if constexpr (kWide) {
    std::uint32_t bits;
    asm("vmovmskps %1, %0" : "=r"(bits) : "x"(mask));  // no EVEX form: registers 0-15 only
    return bits;
  }
  const __m128 low = __builtin_bit_cast(__m128, __builtin_shufflevector(mask, mask, 0, 1, 2, 3));
  const __m128 high = __builtin_bit_cast(__m128, __builtin_shufflevector(mask, mask, 4, 5, 6, 7));
  return std::uint32_t(_mm_movemask_ps(low) | _mm_movemask_ps(high) << 4);
}

// The channels of three colours a lane blends between: start and mid, and the steps mid - start and end -
// mid. Differences of bytes are exact in floats, so a blend from them gives the bits of one that subtracts
// per lane.
struct ColorRamp {
  Floats start[4], mid[4], rise[4], fall[4];
};
[[gnu::always_inline]] inline ColorRamp Ramp(Ints start, Ints mid, Ints end) {
  ColorRamp r;
  for (int k = 0; k < 4; ++k) {
    const Floats s = __builtin_convertvector((start >> (8 * k)) & 0xFF, Floats);
    const Floats m = __builtin_convertvector((mid >> (8 * k)) & 0xFF, Floats);
    const Floats e = __builtin_convertvector((end >> (8 * k)) & 0xFF, Floats);
    r.start[k] = s, r.mid[k] = m, r.rise[k] = m - s, r.fall[k] = e - m;
  }
  return r;
}

// Color::lerp per lane between the colours start -> mid below one half, mid -> end above; `ramp` has
// them as eight lanes each (cHotLaneStep::ramp or a ColorRamp). `alpha`: the alpha byte of each lane.
template <bool kWide, class RampOf>
[[gnu::always_inline]] inline Ints ThreeWayColor(RampOf&& ramp, Floats f, Ints& alpha) {
  const Ints low = f < 0.5f;
  const Floats t = Pick(low, 2.0f * f, 2.0f * f - 1.0f);
  // Between two bytes at t in [0, 1] a channel stays in [0, 255], well inside Color::lerp's bounds, and
  // needs no mask to a byte.
  if (LaneMask<kWide>((t >= 0.0f) & (t <= 1.0f)) == 0xFF) [[likely]] {
    Ints word = Splat(0);
    for (int k = 0; k < 4; ++k) {
      const Floats v = Pick(low, ramp(0, k), ramp(1, k)) + Pick(low, ramp(2, k), ramp(3, k)) * t;
      const Ints byte = __builtin_convertvector(v, Ints);
      if (k == 3) alpha = byte;
      word |= byte << (8 * k);
    }
    return word;
  }
  Ints word = Splat(0);
  for (int k = 0; k < 4; ++k) {
    Floats v = Pick(low, ramp(0, k), ramp(1, k)) + Pick(low, ramp(2, k), ramp(3, k)) * t;
    // Color::lerp's bounds before the truncation.
    v = Pick(v > 2.0e9f, Splat(2.0e9f), Pick(v < -2.0e9f, Splat(-2.0e9f), v));
    const Ints byte = __builtin_convertvector(v, Ints) & 0xFF;
    if (k == 3) alpha = byte;
    word |= byte << (8 * k);
  }
  return word;
}

// Where the colour cycles: the scalar step's fmod(time / cycle x 2, 2) folded back from 2. Below 2^24 the
// remainder g - 2 trunc(g / 2) is exact, as fmod's; above, g is even (or not finite) and g - g is fmod's
// zero (or NaN), whose sign the colour does not see.
[[gnu::always_inline]] inline Floats CycleWeight(Floats time, std::uint8_t cycle) {
  const Floats g = time / float(cycle) * 2.0f;
  const Ints whole = ~(FromBits(Bits(g) & 0x7FFFFFFF) < 16777216.0f);
  const Floats half = Pick(whole, Splat(0.0f), g * 0.5f);
  const Floats cut = __builtin_convertvector(__builtin_convertvector(half, Ints), Floats);
  const Floats r = Pick(whole, g - g, g - 2.0f * cut);
  return Pick(r < 1.0f, r, 2.0f - r);
}

// What a lane step is built for (StepHotLanesForCpu), so that a lane does only what its emitter needs.
enum LaneForm : unsigned {
  kLinearOnly = 1,  // the lanes take linear speed tracks only (the states' own step, any other)
  kFalls = 2,       // gravity moves every particle
  kCycles = 4,      // the colour cycles
  kOwnColors = 8,   // each particle has colours of its own
  kLaneForms = 16,
};

// What a call of the step reads of cHotLaneStep besides the ramp, copied: the group's stores would
// otherwise make the compiler read them again.
struct LaneScalars {
  float d;
  float gravity;
  std::uint8_t colorCycle;
  bool widthBySpeed;
  bool heightIsWidth;
};

// One group; `live` has the places below count, `colors` is null or has the group's colours (three a
// place); `ramp`: the step's start, mid and end colours.
template <unsigned kForm, bool kWide>
[[gnu::always_inline]] inline void StepGroup(cParticleHotChunk::Group& c, Ints live, const LaneScalars& step,
                                             const float (&ramp)[4][4][kLanes], const std::uint32_t* colors,
                                             cHotGroupStep& result) {
  const float d = step.d;
  const Ints phase = ByteInts<kWide>(c.phase);
  result.idle = LaneMask<kWide>(live & (phase == 255));
  const Ints loop = ByteInts<kWide>(c.speedLoop);
  const Ints mode = ByteInts<kWide>(c.speedMode);
  const Floats elapsed = Load<Floats>(c.speedElapsed);
  const Floats duration = Load<Floats>(c.speedDuration);
  const Floats time = Load<Floats>(c.time);
  const Floats total = __builtin_convertvector(Uint16Ints<kWide>(c.total), Floats);
  // The common path: in use, a once-track of curve 0 to 2 (or 0 alone) whose time is the particle's,
  // inside its duration, not ending with this step.
  const Floats passed = elapsed + d;
  const Ints curveKind = (kForm & kLinearOnly) ? (mode == std::int32_t(cEasingBase::kLinear))
                                               : (mode <= std::int32_t(cEasingBase::kPowerOut));
  const Ints common = live & (phase != 255) & (phase != 4) & (loop == std::int32_t(cEasingBase::kOnce)) &
                      curveKind & (Bits(elapsed) == Bits(time)) & (Bits(duration) == Bits(total)) &
                      (duration >= 0.00001f) & (elapsed < duration) & (passed <= duration);
  const std::uint32_t lanes = LaneMask<kWide>(common);
  result.stepped = lanes;
  if (lanes == 0) return;

  // The speed track's start weight, which the size and colour curves share: linear (d - e) / d.
  Floats w = (duration - elapsed) / duration;
  if (!(kForm & kLinearOnly) && LaneMask<kWide>(common & (mode != std::int32_t(cEasingBase::kLinear))) != 0) {
    // The power curves' weights one lane at a time, by the track's own answer.
    const Floats param = Load<Floats>(c.speedParam);
    for (std::uint32_t l = 0; l < kLanes; ++l) {
      if (mode[l] == std::int32_t(cEasingBase::kLinear) || !(lanes >> l & 1)) continue;
      cParticleTrack track;
      track.loop = cEasingBase::kOnce;
      track.mode = std::uint8_t(mode[l]);
      track.curveParam = param[l];
      track.elapsed = elapsed[l];
      track.duration = duration[l];
      float weight;
      track.startWeight(&weight);
      w[l] = weight;
    }
  }
  const Floats at = 1.0f + (0.0f - 1.0f) * w;
  const Floats from = Load<Floats>(c.speedFrom), to = Load<Floats>(c.speedTo);
  const Floats speed = to + (from - to) * w;

  Floats width = ThreeWay(c.width3, at);
  if (step.widthBySpeed) width *= speed;
  Floats height = width;
  if (!step.heightIsWidth) {
    height = ThreeWay(c.height3, at);
  }
  Floats colorAt = at;
  if constexpr ((kForm & kCycles) != 0) colorAt = CycleWeight(time, step.colorCycle);
  Ints color, alphaByte;
  if constexpr ((kForm & kOwnColors) != 0) {
    Ints starts, mids, ends;
    for (std::uint32_t l = 0; l < kLanes; ++l) {
      starts[l] = std::int32_t(colors[3 * l]), mids[l] = std::int32_t(colors[3 * l + 1]);
      ends[l] = std::int32_t(colors[3 * l + 2]);
    }
    const ColorRamp own = Ramp(starts, mids, ends);
    const Floats* const parts[4] = {own.start, own.mid, own.rise, own.fall};
    color = ThreeWayColor<kWide>(
        [&parts](int part, int k) __attribute__((always_inline)) { return parts[part][k]; }, colorAt,
        alphaByte);
  } else {
    color = ThreeWayColor<kWide>(
        [&ramp](int part, int k) __attribute__((always_inline)) { return Load<Floats>(ramp[part][k]); },
        colorAt, alphaByte);
  }

  const Floats k = speed * d;
  Floats x = Load<Floats>(c.x), y = Load<Floats>(c.y), z = Load<Floats>(c.z);
  // Plus the zero of the absent force, which turns -0 into +0 as there.
  x = (x + Load<Floats>(c.dx) * k) + 0.0f;
  y = (y + Load<Floats>(c.dy) * k) + 0.0f;
  z = (z + Load<Floats>(c.dz) * k) + 0.0f;
  Floats lift = Load<Floats>(c.lift);
  if constexpr ((kForm & kFalls) != 0) {
    y = y + d * lift;
    lift = lift + step.gravity * d;
  } else {
    const Ints rises = FromBits(Bits(lift) & 0x7FFFFFFF) >= 0.00001f;
    y = Pick(rises, y + d * lift, y);
    lift = Pick(rises, lift + step.gravity * d, lift);
  }

  // The life step (cEftPrimBase::StepLife).
  const Ints fadeIn = Int16Ints<kWide>(c.fadeIn), keep = Int16Ints<kWide>(c.keep);
  const Ints fadeOut = Int16Ints<kWide>(c.fadeOut);
  const Floats fadeInF = __builtin_convertvector(fadeIn, Floats);
  const Floats fadeOutF = __builtin_convertvector(fadeOut, Floats);
  const Floats age = Load<Floats>(c.age) + d;
  const Floats now = Pick((phase == 2) & (keep < 0), time, time + d);
  const Ints kept = Pick(keep > 0, keep, Splat(0));
  const Floats keptF = __builtin_convertvector(kept, Floats);
  const Ints early = phase < 3;
  const Ints fading = early & (now < fadeInF);
  const Ints keeping =
      early & ~fading & ((keep < 0) | (now < __builtin_convertvector(fadeIn + keep, Floats)));
  const Ints done = ~fading & ~keeping & (now >= __builtin_convertvector(fadeIn + kept + fadeOut, Floats));
  const Floats fadingIn = Pick(fadeIn <= 0, Splat(1.0f), now / fadeInF);
  const Floats fadingOut = Pick(fadeOut <= 0, Splat(0.0f), 1.0f - (now - fadeInF - keptF) / fadeOutF);
  const Floats fade =
      Pick(fading, fadingIn, Pick(keeping, Splat(1.0f), Pick(done, Load<Floats>(c.fade), fadingOut)));
  const Ints newPhase = Pick(fading, Splat(1), Pick(keeping, Splat(2), Pick(done, Splat(255), Splat(3))));

  auto store = [&](auto&& into) __attribute__((always_inline)) {
    into(c.speedCurrent, speed), into(c.speedElapsed, passed), into(c.width, width), into(c.height, height);
    into(c.color, color), into(c.x, x), into(c.y, y), into(c.z, z), into(c.lift, lift), into(c.age, age);
    into(c.time, now), into(c.fade, fade);
  };
  if (lanes == 0xFF) [[likely]] {
    store([](auto* at, auto value) __attribute__((always_inline)) { Store(at, value); });
  } else {
    // The fields read again here, not kept from the loads above: kept, the loads' values stayed live
    // through the step of every group, in the stack's slots that AVX2's 16 registers leave it.
    asm volatile("" ::: "memory");
    store([common](auto* at, auto value)
              __attribute__((always_inline)) { Store(at, Pick(common, value, Load<decltype(value)>(at))); });
  }
  const Ints phaseOut = Pick(common, newPhase, phase);
  StoreBytes(c.phase, phaseOut);

  // SlotAlpha of the stepped lanes: std::clamp's comparisons, then the truncation to a byte.
  const Ints used = common & (phaseOut != 255) & (phaseOut != 4);
  const Ints sized = width * width + height * height > 0.00001f;
  Floats alpha = __builtin_convertvector(alphaByte, Floats) * fade;
  alpha = Pick(alpha < 0.0f, Splat(0.0f), Pick(255.0f < alpha, Splat(255.0f), alpha));
  const Ints alphaOut = __builtin_convertvector(alpha, Ints) & 0xFF;
  result.inUse = LaneMask<kWide>(used);
  StoreBytes(result.alphas, Pick(used & sized, alphaOut, Splat(0)));
}

// The drawn entries of a whole group as one 32-byte row each (record, position, width, height, colour):
// eight rows of eight 4-byte fields, turned by the usual two-level transpose, and eight stores in place
// of three a particle.
template <bool kWide>
[[gnu::always_inline]] inline void PickGroupRows(const cParticleHotChunk::Group& g,
                                                 cEftPrimBase* const* prims,
                                                 const std::uint8_t (&alphas)[kLanes], cDrawnParticle* out) {
  static_assert(sizeof(cDrawnParticle) == 8 * sizeof(float) && sizeof(void*) == 8);
  static_assert(offsetof(cDrawnParticle, position) == 8 && offsetof(cDrawnParticle, width) == 20 &&
                offsetof(cDrawnParticle, height) == 24 && offsetof(cDrawnParticle, color) == 28);
  typedef std::uint64_t Quads4 __attribute__((vector_size(32)));
  const Floats low = __builtin_bit_cast(Floats, Load<Quads4>(prims));       // records 0-3
  const Floats high = __builtin_bit_cast(Floats, Load<Quads4>(prims + 4));  // records 4-7
  const Ints color = (Load<Ints>(g.color) & 0x00FFFFFF) | (ByteInts<kWide>(alphas) << 24);
  // The records' halves lane by lane, as the first level of the transpose leaves its pairs: records
  // 0, 1 | 4, 5 and 2, 3 | 6, 7.
  const Floats r01 = __builtin_shufflevector(low, high, 0, 1, 2, 3, 8, 9, 10, 11);
  const Floats r23 = __builtin_shufflevector(low, high, 4, 5, 6, 7, 12, 13, 14, 15);
  const Floats x = Load<Floats>(g.x), y = Load<Floats>(g.y), z = Load<Floats>(g.z), w = Load<Floats>(g.width);
  const Floats h = Load<Floats>(g.height), c = FromBits(color);
  const Floats xy01 = __builtin_shufflevector(x, y, 0, 8, 1, 9, 4, 12, 5, 13);
  const Floats xy23 = __builtin_shufflevector(x, y, 2, 10, 3, 11, 6, 14, 7, 15);
  const Floats zw01 = __builtin_shufflevector(z, w, 0, 8, 1, 9, 4, 12, 5, 13);
  const Floats zw23 = __builtin_shufflevector(z, w, 2, 10, 3, 11, 6, 14, 7, 15);
  const Floats hc01 = __builtin_shufflevector(h, c, 0, 8, 1, 9, 4, 12, 5, 13);
  const Floats hc23 = __builtin_shufflevector(h, c, 2, 10, 3, 11, 6, 14, 7, 15);
  // Second level: lanes 0 and 4, 1 and 5, ... of each 128-bit half.
  const Floats a0 = __builtin_shufflevector(r01, xy01, 0, 1, 8, 9, 4, 5, 12, 13);    // r, xy of 0 | 4
  const Floats a1 = __builtin_shufflevector(r01, xy01, 2, 3, 10, 11, 6, 7, 14, 15);  // of 1 | 5
  const Floats a2 = __builtin_shufflevector(r23, xy23, 0, 1, 8, 9, 4, 5, 12, 13);    // of 2 | 6
  const Floats a3 = __builtin_shufflevector(r23, xy23, 2, 3, 10, 11, 6, 7, 14, 15);  // of 3 | 7
  const Floats b0 = __builtin_shufflevector(zw01, hc01, 0, 1, 8, 9, 4, 5, 12, 13);
  const Floats b1 = __builtin_shufflevector(zw01, hc01, 2, 3, 10, 11, 6, 7, 14, 15);
  const Floats b2 = __builtin_shufflevector(zw23, hc23, 0, 1, 8, 9, 4, 5, 12, 13);
  const Floats b3 = __builtin_shufflevector(zw23, hc23, 2, 3, 10, 11, 6, 7, 14, 15);
  const Floats a[4] = {a0, a1, a2, a3}, b[4] = {b0, b1, b2, b3};
  for (std::uint32_t k = 0; k < 4; ++k) {
    Store(reinterpret_cast<char*>(out + k), __builtin_shufflevector(a[k], b[k], 0, 1, 2, 3, 8, 9, 10, 11));
    Store(reinterpret_cast<char*>(out + k + 4),
          __builtin_shufflevector(a[k], b[k], 4, 5, 6, 7, 12, 13, 14, 15));
  }
}

template <bool kWide>
[[gnu::always_inline]] inline void PickGroups(const cParticleHotChunk::Group* groups,
                                              const cHotGroupStep* steps, std::uint32_t count,
                                              cEftPrimBase* const* prims, cDrawnParticle* out,
                                              std::uint32_t& oneInstance) {
  typedef std::uint64_t Quads4 __attribute__((vector_size(32)));
  // Kept here rather than in `oneInstance`, which the entries' stores might write.
  std::uint32_t one = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const cParticleHotChunk::Group& g = groups[k];
    PickGroupRows<kWide>(g, prims + k * cParticleHotChunk::kLanes, steps[k].alphas,
                         out + k * cParticleHotChunk::kLanes);
    Quads4 low, high;
    std::memcpy(&low, g.instance, sizeof low);
    std::memcpy(&high, g.instance + 4, sizeof high);
    const Quads4 same = (low == low[0]) & (high == low[0]);
    one |= std::uint32_t(LaneMask<kWide>(__builtin_bit_cast(Ints, same)) == 0xFF) << k;
  }
  oneInstance = one;
}

}  // namespace

WholeGroupPick WholeGroupPicker() {
  using namespace vemra::platform;
  using Group = cParticleHotChunk::Group;
#if !defined(__clang__)
  if (HasAvx512())
    return &RunKernelAvx512<PickGroups<true>, const Group* const&, const cHotGroupStep* const&,
                            const std::uint32_t&, cEftPrimBase* const* const&, cDrawnParticle* const&,
                            std::uint32_t&>;
#endif
  if (HasAvx2())
    return &RunKernelAvx2<PickGroups<true>, const Group* const&, const cHotGroupStep* const&,
                          const std::uint32_t&, cEftPrimBase* const* const&, cDrawnParticle* const&,
                          std::uint32_t&>;
  return &RunKernelBaseline<PickGroups<false>, const Group* const&, const cHotGroupStep* const&,
                            const std::uint32_t&, cEftPrimBase* const* const&, cDrawnParticle* const&,
                            std::uint32_t&>;
}

namespace {

template <unsigned kForm, bool kWide>
[[gnu::always_inline]] inline void StepLanes(cParticleHotChunk& chunk, std::uint32_t count,
                                             std::uint32_t first, std::uint32_t end,
                                             const cParticleHotChunk* next, const cHotLaneStep& step,
                                             const std::uint32_t* colors, cHotGroupStep* steps) {
  const Ints lane = {0, 1, 2, 3, 4, 5, 6, 7};
  const LaneScalars scalars{step.d, step.gravity, step.colorCycle, step.widthBySpeed, step.heightIsWidth};
  const std::uint32_t groups = (count + kLanes - 1) / kLanes;
  for (std::uint32_t g = first; g < end; ++g) {
    // The hardware's fetches do not run ahead of a short stream soon enough; past the chunk's last group
    // they run on into the next chunk the thread steps.
    const std::uint32_t ahead = g + cParticleHotChunk::kGroupsAhead;
    const cParticleHotChunk::Group* fetch = ahead < groups ? &chunk.groups[ahead]
                                            : next && ahead - groups < cParticleHotChunk::kPlaces / kLanes
                                                ? &next->groups[ahead - groups]
                                                : nullptr;
    if (fetch) {
      const char* lines = reinterpret_cast<const char*>(fetch);
      for (std::size_t at = 0; at < sizeof(cParticleHotChunk::Group); at += 64)
        __builtin_prefetch(lines + at, 1);
    }
    const std::uint32_t i = g * kLanes;
    StepGroup<kForm, kWide>(chunk.groups[g], lane < std::int32_t(count - i), scalars, step.ramp,
                            colors ? colors + 3 * std::size_t(i) : nullptr, steps[g]);
  }
}

// The copies with AVX2 or AVX-512 widen and gather lane masks in one instruction each (kWide).
template <unsigned kForm, class... Args>
HotLaneStepper CopyFor() {
  using namespace vemra::platform;
#if !defined(__clang__)
  if (HasAvx512()) return &RunKernelAvx512<StepLanes<kForm, true>, Args...>;
#endif
  if (HasAvx2()) return &RunKernelAvx2<StepLanes<kForm, true>, Args...>;
  return &RunKernelBaseline<StepLanes<kForm, false>, Args...>;
}

template <unsigned kForm>
HotLaneStepper StepperOf() {
  return CopyFor<kForm, cParticleHotChunk&, const std::uint32_t&, const std::uint32_t&, const std::uint32_t&,
                 const cParticleHotChunk* const&, const cHotLaneStep&, const std::uint32_t* const&,
                 cHotGroupStep* const&>();
}

template <unsigned... kForms>
HotLaneStepper StepperFor(unsigned form, std::integer_sequence<unsigned, kForms...>) {
  HotLaneStepper stepper = nullptr;
  ((form == kForms ? (stepper = StepperOf<kForms>(), 0) : 0), ...);
  return stepper;
}

}  // namespace

HotLaneStepper StepHotLanesForCpu(const cHotLaneStep& step, bool ownColors) {
  const unsigned form = (step.linear ? kLinearOnly : 0u) |
                        (std::fabs(step.gravity) >= 0.00001f ? kFalls : 0u) |
                        (step.colorCycle != 0 ? kCycles : 0u) | (ownColors ? kOwnColors : 0u);
  return StepperFor(form, std::make_integer_sequence<unsigned, kLaneForms>());
}

}  // namespace Ov
