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
typedef float RawFloats8 __attribute__((vector_size(32), may_alias));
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

// kN lanes (a template of its own: GCC loses the vector attribute of a typedef in a class template
// whose size hangs on a member).
template <std::uint32_t kN>
struct LaneVectors {
  typedef float F __attribute__((vector_size(kN * sizeof(float))));
  typedef std::int32_t I __attribute__((vector_size(kN * sizeof(std::int32_t))));
};

// The lanes a step takes at once: a group's eight, or (the AVX-512 copy, kGroups 2) those of two groups
// in a row as one vector of sixteen, each field's upper half from the group after. Lane l is the same
// arithmetic in either, so both leave the same bits.
template <unsigned kGroups, bool kWide>
struct GroupLanes {
  static constexpr std::uint32_t kN = kGroups * kLanes;
  static constexpr std::uint32_t kAll = (1u << kN) - 1;
  typedef typename LaneVectors<kN>::F F;
  typedef typename LaneVectors<kN>::I I;
  static_assert(kGroups == 1 || (kGroups == 2 && kWide));

  // The same field of the next group.
  template <class T>
  [[gnu::always_inline]] static T* Next(T* at) {
    using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(at) + sizeof(cParticleHotChunk::Group));
  }
  [[gnu::always_inline]] static F Splat(float f) { return F{} + f; }
  [[gnu::always_inline]] static I Splat(std::int32_t i) { return I{} + i; }
  [[gnu::always_inline]] static I Bits(F f) { return __builtin_bit_cast(I, f); }
  [[gnu::always_inline]] static F FromBits(I i) { return __builtin_bit_cast(F, i); }
  [[gnu::always_inline]] static I Pick(I mask, I a, I b) { return (mask & a) | (~mask & b); }
  [[gnu::always_inline]] static F Pick(I mask, F a, F b) { return FromBits(Pick(mask, Bits(a), Bits(b))); }

  template <class V, class T>
  [[gnu::always_inline]] static V Read(const T* at) {
    if constexpr (kGroups == 1) {
      return Load<V>(at);
    } else {
      // The upper half inserted straight from memory: GCC loads it and shuffles the two halves.
      typedef std::remove_reference_t<decltype(V{}[0])> Lane;
      typedef Lane Half __attribute__((vector_size(sizeof(V) / 2)));
      typedef Half RawHalf __attribute__((may_alias));
      V v;
      asm("vinsertf64x4 $1, %2, %g1, %0" : "=v"(v) : "v"(Load<Half>(at)), "m"(*reinterpret_cast<const RawHalf*>(Next(at))));
      return v;
    }
  }
  [[gnu::always_inline]] static F Reals(const float* at) { return Read<F>(at); }
  template <class V, class T>
  [[gnu::always_inline]] static void Write(T* at, V v) {
    if constexpr (kGroups == 1) {
      Store(at, v);
    } else {
      // The upper half stored straight from the register: GCC shuffles it down first.
      typedef std::remove_reference_t<decltype(V{}[0])> Lane;
      typedef Lane Half __attribute__((vector_size(sizeof(V) / 2)));
      typedef Half RawHalf __attribute__((may_alias));
      Store(at, __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7));
      asm("vextractf64x4 $1, %g1, %0" : "=m"(*reinterpret_cast<RawHalf*>(Next(at))) : "v"(v));
    }
  }
  // Byte and 16-bit fields as lanes.
  [[gnu::always_inline]] static I Bytes(const std::uint8_t* at) {
    if constexpr (kGroups == 1) {
      return ByteInts<kWide>(at);
    } else {
      // By hand: GCC takes the 16-byte conversion apart one byte at a time.
      std::uint64_t first, second;
      std::memcpy(&first, at, sizeof first);
      std::memcpy(&second, Next(at), sizeof second);
      I v;
      asm("vpmovzxbd %1, %0" : "=v"(v) : "v"(Quads2{first, second}));
      return v;
    }
  }
  template <class T>
  [[gnu::always_inline]] static I Halves(const T* at) {
    if constexpr (kGroups == 1) {
      if constexpr (std::is_signed_v<T>)
        return Int16Ints<kWide>(at);
      else
        return Uint16Ints<kWide>(at);
    } else {
      typedef std::uint64_t Quads4 __attribute__((vector_size(32)));
      const Quads4 both = __builtin_shufflevector(Load<Quads2>(at), Load<Quads2>(Next(at)), 0, 1, 2, 3);
      I v;
      if constexpr (std::is_signed_v<T>)
        asm("vpmovsxwd %1, %0" : "=v"(v) : "v"(both));
      else
        asm("vpmovzxwd %1, %0" : "=v"(v) : "v"(both));
      return v;
    }
  }
  // Lanes (byte values) to the eight bytes at `first` and, of two groups, the eight at `second`.
  [[gnu::always_inline]] static void WriteBytes(std::uint8_t* first, std::uint8_t* second, I lanes) {
    if constexpr (kGroups == 1) {
      StoreBytes(first, lanes);
    } else {
      Bytes16 bytes;
      asm("vpmovdb %1, %0" : "=v"(bytes) : "v"(lanes));
      std::memcpy(first, &bytes, kLanes);
      std::memcpy(second, reinterpret_cast<const char*>(&bytes) + kLanes, kLanes);
    }
  }
  // A comparison's lanes, kept from the folds that join comparisons: made in the step's templates, which
  // are built for the baseline, the joins of two 16-lane comparisons take the lanes apart one by one in
  // the AVX-512 copy.
  [[gnu::always_inline]] static I Is(I mask) {
    if constexpr (kGroups == 2) asm("" : "+v"(mask));
    return mask;
  }
  // Bit l: lane l of `mask` (each lane all ones or zero) is set.
  [[gnu::always_inline]] static std::uint32_t Mask(I mask) {
    if constexpr (kGroups == 1) {
      return LaneMask<kWide>(mask);
    } else {
      std::uint16_t bits;
      asm("vpmovd2m %1, %0" : "=k"(bits) : "v"(mask));
      return bits;
    }
  }
  // A colour channel the step keeps as eight equal lanes (cHotLaneStep::ramp).
  [[gnu::always_inline]] static F Even(const float (&lanes)[kLanes]) {
    if constexpr (kGroups == 1) {
      return Load<F>(lanes);
    } else {
      F v;
      asm("vbroadcastf64x4 %1, %0" : "=v"(v) : "m"(*reinterpret_cast<const RawFloats8*>(lanes)));
      return v;
    }
  }
};

// start -> mid for f below one half, mid -> end above, with the scalar step's float steps.
template <class L>
[[gnu::always_inline]] inline typename L::F ThreeWay(const float (&values)[3][kLanes], typename L::F f) {
  using F = typename L::F;
  const F start = L::Reals(values[0]), end = L::Reals(values[1]), mid = L::Reals(values[2]);
  const F first = start + (mid - start) * (2.0f * f);
  const F second = mid + (end - mid) * (2.0f * f - 1.0f);
  return L::Pick(f < 0.5f, first, second);
}

// The channels of three colours a lane blends between: start and mid, and the steps mid - start and end -
// mid. Differences of bytes are exact in floats, so a blend from them gives the bits of one that subtracts
// per lane.
template <class L>
struct ColorRamp {
  typename L::F start[4], mid[4], rise[4], fall[4];
};
template <class L>
[[gnu::always_inline]] inline ColorRamp<L> Ramp(typename L::I start, typename L::I mid, typename L::I end) {
  using F = typename L::F;
  ColorRamp<L> r;
  for (int k = 0; k < 4; ++k) {
    const F s = __builtin_convertvector((start >> (8 * k)) & 0xFF, F);
    const F m = __builtin_convertvector((mid >> (8 * k)) & 0xFF, F);
    const F e = __builtin_convertvector((end >> (8 * k)) & 0xFF, F);
    r.start[k] = s, r.mid[k] = m, r.rise[k] = m - s, r.fall[k] = e - m;
  }
  return r;
}

// Color::lerp per lane between the colours start -> mid below one half, mid -> end above; `ramp` has
// them as lanes (cHotLaneStep::ramp or a ColorRamp). `alpha`: the alpha byte of each lane.
template <class L, class RampOf>
[[gnu::always_inline]] inline typename L::I ThreeWayColor(RampOf&& ramp, typename L::F f, typename L::I& alpha) {
  using F = typename L::F;
  using I = typename L::I;
  const I low = f < 0.5f;
  const F t = L::Pick(low, 2.0f * f, 2.0f * f - 1.0f);
  // Between two bytes at t in [0, 1] a channel stays in [0, 255], well inside Color::lerp's bounds, and
  // needs no mask to a byte.
  if (L::Mask(L::Is(t >= 0.0f) & L::Is(t <= 1.0f)) == L::kAll) [[likely]] {
    I word = L::Splat(0);
    for (int k = 0; k < 4; ++k) {
      const F v = L::Pick(low, ramp(0, k), ramp(1, k)) + L::Pick(low, ramp(2, k), ramp(3, k)) * t;
      const I byte = __builtin_convertvector(v, I);
      if (k == 3) alpha = byte;
      word |= byte << (8 * k);
    }
    return word;
  }
  I word = L::Splat(0);
  for (int k = 0; k < 4; ++k) {
    F v = L::Pick(low, ramp(0, k), ramp(1, k)) + L::Pick(low, ramp(2, k), ramp(3, k)) * t;
    // Color::lerp's bounds before the truncation.
    v = L::Pick(v > 2.0e9f, L::Splat(2.0e9f), L::Pick(v < -2.0e9f, L::Splat(-2.0e9f), v));
    const I byte = __builtin_convertvector(v, I) & 0xFF;
    if (k == 3) alpha = byte;
    word |= byte << (8 * k);
  }
  return word;
}

// Where the colour cycles: the scalar step's fmod(time / cycle x 2, 2) folded back from 2. Below 2^24 the
// remainder g - 2 trunc(g / 2) is exact, as fmod's; above, g is even (or not finite) and g - g is fmod's
// zero (or NaN), whose sign the colour does not see.
template <class L>
[[gnu::always_inline]] inline typename L::F CycleWeight(typename L::F time, std::uint8_t cycle) {
  using F = typename L::F;
  using I = typename L::I;
  const F g = time / float(cycle) * 2.0f;
  const I whole = ~L::Is(L::FromBits(L::Bits(g) & 0x7FFFFFFF) < 16777216.0f);
  const F half = L::Pick(whole, L::Splat(0.0f), g * 0.5f);
  const F cut = __builtin_convertvector(__builtin_convertvector(half, I), F);
  const F r = L::Pick(whole, g - g, g - 2.0f * cut);
  return L::Pick(r < 1.0f, r, 2.0f - r);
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

// The groups of L from `c` on; `live` has the places below count, `colors` is null or has the groups'
// colours (three a place); `ramp`: the step's start, mid and end colours. Answers into result[0] (and
// result[1] of two groups).
template <unsigned kForm, class L>
[[gnu::always_inline]] inline void StepGroup(cParticleHotChunk::Group& c, typename L::I live,
                                             const LaneScalars& step, const float (&ramp)[4][4][kLanes],
                                             const std::uint32_t* colors, cHotGroupStep* result) {
  using F = typename L::F;
  using I = typename L::I;
  constexpr std::uint32_t kGroups = L::kN / kLanes;
  // Each group's byte of a mask over the lanes.
  auto answer = [result](std::uint32_t cHotGroupStep::*field, std::uint32_t mask) __attribute__((always_inline)) {
    for (std::uint32_t k = 0; k < kGroups; ++k) result[k].*field = mask >> (kLanes * k) & 0xFF;
  };
  const float d = step.d;
  const I phase = L::Bytes(c.phase);
  answer(&cHotGroupStep::idle, L::Mask(live & L::Is(phase == 255)));
  const I loop = L::Bytes(c.speedLoop);
  const I mode = L::Bytes(c.speedMode);
  const F elapsed = L::Reals(c.speedElapsed);
  const F duration = L::Reals(c.speedDuration);
  const F time = L::Reals(c.time);
  const F total = __builtin_convertvector(L::Halves(c.total), F);
  // The common path: in use, a once-track of curve 0 to 2 (or 0 alone) whose time is the particle's,
  // inside its duration, not ending with this step.
  const F passed = elapsed + d;
  const I curveKind = L::Is((kForm & kLinearOnly) ? (mode == std::int32_t(cEasingBase::kLinear))
                                                  : (mode <= std::int32_t(cEasingBase::kPowerOut)));
  const I common = live & L::Is(phase != 255) & L::Is(phase != 4) &
                   L::Is(loop == std::int32_t(cEasingBase::kOnce)) & curveKind &
                   L::Is(L::Bits(elapsed) == L::Bits(time)) & L::Is(L::Bits(duration) == L::Bits(total)) &
                   L::Is(duration >= 0.00001f) & L::Is(elapsed < duration) & L::Is(passed <= duration);
  const std::uint32_t lanes = L::Mask(common);
  answer(&cHotGroupStep::stepped, lanes);
  if (lanes == 0) return;

  // The speed track's start weight, which the size and colour curves share: linear (d - e) / d.
  F w = (duration - elapsed) / duration;
  if (!(kForm & kLinearOnly) && L::Mask(common & L::Is(mode != std::int32_t(cEasingBase::kLinear))) != 0) {
    // The power curves' weights one lane at a time, by the track's own answer.
    const F param = L::Reals(c.speedParam);
    for (std::uint32_t l = 0; l < L::kN; ++l) {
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
  const F at = 1.0f + (0.0f - 1.0f) * w;
  const F from = L::Reals(c.speedFrom), to = L::Reals(c.speedTo);
  const F speed = to + (from - to) * w;

  F width = ThreeWay<L>(c.width3, at);
  if (step.widthBySpeed) width *= speed;
  F height = width;
  if (!step.heightIsWidth) {
    height = ThreeWay<L>(c.height3, at);
  }
  F colorAt = at;
  if constexpr ((kForm & kCycles) != 0) colorAt = CycleWeight<L>(time, step.colorCycle);
  I color, alphaByte;
  if constexpr ((kForm & kOwnColors) != 0) {
    I starts, mids, ends;
    for (std::uint32_t l = 0; l < L::kN; ++l) {
      starts[l] = std::int32_t(colors[3 * l]), mids[l] = std::int32_t(colors[3 * l + 1]);
      ends[l] = std::int32_t(colors[3 * l + 2]);
    }
    const ColorRamp<L> own = Ramp<L>(starts, mids, ends);
    const F* const parts[4] = {own.start, own.mid, own.rise, own.fall};
    color = ThreeWayColor<L>(
        [&parts](int part, int k) __attribute__((always_inline)) { return parts[part][k]; }, colorAt,
        alphaByte);
  } else {
    color = ThreeWayColor<L>(
        [&ramp](int part, int k) __attribute__((always_inline)) { return L::Even(ramp[part][k]); }, colorAt,
        alphaByte);
  }

  const F k = speed * d;
  F x = L::Reals(c.x), y = L::Reals(c.y), z = L::Reals(c.z);
  // Plus the zero of the absent force, which turns -0 into +0 as there.
  x = (x + L::Reals(c.dx) * k) + 0.0f;
  y = (y + L::Reals(c.dy) * k) + 0.0f;
  z = (z + L::Reals(c.dz) * k) + 0.0f;
  F lift = L::Reals(c.lift);
  if constexpr ((kForm & kFalls) != 0) {
    y = y + d * lift;
    lift = lift + step.gravity * d;
  } else {
    const I rises = L::FromBits(L::Bits(lift) & 0x7FFFFFFF) >= 0.00001f;
    y = L::Pick(rises, y + d * lift, y);
    lift = L::Pick(rises, lift + step.gravity * d, lift);
  }

  // The life step (cEftPrimBase::StepLife).
  const I fadeIn = L::Halves(c.fadeIn), keep = L::Halves(c.keep);
  const I fadeOut = L::Halves(c.fadeOut);
  const F fadeInF = __builtin_convertvector(fadeIn, F);
  const F fadeOutF = __builtin_convertvector(fadeOut, F);
  const F age = L::Reals(c.age) + d;
  const F now = L::Pick(L::Is(phase == 2) & L::Is(keep < 0), time, time + d);
  const I kept = L::Pick(keep > 0, keep, L::Splat(0));
  const F keptF = __builtin_convertvector(kept, F);
  const I early = L::Is(phase < 3);
  const I fading = early & L::Is(now < fadeInF);
  const I keeping =
      early & ~fading & (L::Is(keep < 0) | L::Is(now < __builtin_convertvector(fadeIn + keep, F)));
  const I done = ~fading & ~keeping & L::Is(now >= __builtin_convertvector(fadeIn + kept + fadeOut, F));
  // One division serves both fades: a lane fading in takes now / fade-in, one fading out the part of its
  // fade-out gone, and no lane takes both.
  const F part = L::Pick(fading, now, now - fadeInF - keptF) / L::Pick(fading, fadeInF, fadeOutF);
  const F fadingIn = L::Pick(fadeIn <= 0, L::Splat(1.0f), part);
  const F fadingOut = L::Pick(fadeOut <= 0, L::Splat(0.0f), 1.0f - part);
  const F fade = L::Pick(fading, fadingIn,
                         L::Pick(keeping, L::Splat(1.0f), L::Pick(done, L::Reals(c.fade), fadingOut)));
  const I newPhase =
      L::Pick(fading, L::Splat(1), L::Pick(keeping, L::Splat(2), L::Pick(done, L::Splat(255), L::Splat(3))));

  auto store = [&](auto&& into) __attribute__((always_inline)) {
    into(c.speedCurrent, speed), into(c.speedElapsed, passed), into(c.width, width), into(c.height, height);
    into(c.color, color), into(c.x, x), into(c.y, y), into(c.z, z), into(c.lift, lift), into(c.age, age);
    into(c.time, now), into(c.fade, fade);
  };
  if (lanes == L::kAll) [[likely]] {
    store([](auto* at, auto value) __attribute__((always_inline)) { L::Write(at, value); });
  } else {
    // The fields read again here, not kept from the loads above: kept, the loads' values stayed live
    // through the step of every group, in the stack's slots that AVX2's 16 registers leave it.
    asm volatile("" ::: "memory");
    store([common](auto* at, auto value) __attribute__((always_inline)) {
      L::Write(at, L::Pick(common, value, L::template Read<decltype(value)>(at)));
    });
  }
  const I phaseOut = L::Pick(common, newPhase, phase);
  L::WriteBytes(c.phase, L::Next(c.phase), phaseOut);

  // SlotAlpha of the stepped lanes: std::clamp's comparisons, then the truncation to a byte.
  const I used = common & L::Is(phaseOut != 255) & L::Is(phaseOut != 4);
  const I sized = L::Is(width * width + height * height > 0.00001f);
  F alpha = __builtin_convertvector(alphaByte, F) * fade;
  alpha = L::Pick(alpha < 0.0f, L::Splat(0.0f), L::Pick(255.0f < alpha, L::Splat(255.0f), alpha));
  const I alphaOut = __builtin_convertvector(alpha, I) & 0xFF;
  answer(&cHotGroupStep::inUse, L::Mask(used));
  L::WriteBytes(result[0].alphas, result[kGroups - 1].alphas, L::Pick(used & sized, alphaOut, L::Splat(0)));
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

// kPairs (the AVX-512 copy): two groups at a time in its 16-lane vectors, and an odd last one alone.
template <unsigned kForm, bool kWide, bool kPairs = false>
[[gnu::always_inline]] inline void StepLanes(cParticleHotChunk& chunk, std::uint32_t count,
                                             std::uint32_t first, std::uint32_t end,
                                             const cParticleHotChunk* next, const cHotLaneStep& step,
                                             const std::uint32_t* colors, cHotGroupStep* steps) {
  const LaneScalars scalars{step.d, step.gravity, step.colorCycle, step.widthBySpeed, step.heightIsWidth};
  const std::uint32_t groups = (count + kLanes - 1) / kLanes;
  auto fetchAhead = [&](std::uint32_t g) __attribute__((always_inline)) {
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
  };
  auto stepFrom = [&](std::uint32_t g, auto lanes) __attribute__((always_inline)) {
    using L = decltype(lanes);
    typename L::I lane;
    for (std::uint32_t l = 0; l < L::kN; ++l) lane[l] = std::int32_t(l);
    const std::uint32_t i = g * kLanes;
    StepGroup<kForm, L>(chunk.groups[g], L::Is(lane < std::int32_t(count - i)), scalars, step.ramp,
                        colors ? colors + 3 * std::size_t(i) : nullptr, steps + g);
  };
  std::uint32_t g = first;
  if constexpr (kPairs) {
    for (; g + 1 < end; g += 2) {
      fetchAhead(g), fetchAhead(g + 1);
      stepFrom(g, GroupLanes<2, true>{});
    }
  }
  for (; g < end; ++g) {
    fetchAhead(g);
    stepFrom(g, GroupLanes<1, kWide>{});
  }
}

// The copies with AVX2 or AVX-512 widen and gather lane masks in one instruction each (kWide).
template <unsigned kForm, class... Args>
HotLaneStepper CopyFor() {
  using namespace vemra::platform;
#if !defined(__clang__)
  if (HasAvx512()) return &RunKernelAvx512<StepLanes<kForm, true, true>, Args...>;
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
