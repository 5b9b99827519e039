// The effects engine's per-item math, each beside the plain code it stands against: sphere tests against
// a camera's valid frustum from one thread and from eight, float tracks (curves 0 to 2) against a plain
// lerp loop over the same values, and colour tracks against four float tracks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/camera/ov_camera.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/math/color.h"

namespace {

constexpr int kSpheres = 1024;
constexpr int kTracks = 1024;

// One camera for every thread, its frustum built before the threads start.
Torvan::OvCamera& SharedCamera() {
  static Ov::sCamera registry;
  static Torvan::OvCamera camera(&registry);
  static const bool built = camera.cullSphere({0, 0, 0}, 1) == 0;
  benchmark::DoNotOptimize(built);
  return camera;
}

// Spheres spread over a box around the view, about half of them outside the frustum.
std::vector<Ov::Vec3> Spheres() {
  std::vector<Ov::Vec3> centres;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
  };
  for (int i = 0; i < kSpheres; ++i) centres.push_back({next() * 800.0f, next() * 500.0f, next() * 600.0f});
  return centres;
}

void BM_CullSphereValidFrustum(benchmark::State& state) {
  Torvan::OvCamera& camera = SharedCamera();
  const std::vector<Ov::Vec3> centres = Spheres();
  std::uint32_t outside = 0;
  for (auto _ : state) {
    for (const Ov::Vec3& c : centres) outside += camera.cullSphere(c, 20.0f) != 0;
  }
  benchmark::DoNotOptimize(outside);
  state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_CullSphereValidFrustum)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

struct FloatTrackValues {
  float from, to, duration;
  std::uint8_t mode;
};

// Curves 0, 1 and 2 in turn; or all of one curve.
constexpr int kMixedCurves = -1;

std::vector<FloatTrackValues> TrackValues(int curve = kMixedCurves) {
  std::vector<FloatTrackValues> values;
  for (int i = 0; i < kTracks; ++i) {
    const std::uint8_t mode = std::uint8_t(curve == kMixedCurves ? i % 3 : curve);
    values.push_back({float(i % 17), float(i % 23) + 30.0f, float(20 + i % 50), mode});
  }
  return values;
}

std::vector<Ov::cEasing<float>> FloatTracks(int curve = kMixedCurves) {
  std::vector<Ov::cEasing<float>> tracks(kTracks);
  const std::vector<FloatTrackValues> values = TrackValues(curve);
  for (int i = 0; i < kTracks; ++i) {
    const FloatTrackValues& v = values[i];
    tracks[i].setTrack(v.duration, Ov::cEasingBase::kRepeat, v.mode, Ov::ShapeFromByte(63, v.mode), v.from,
                       v.to);
  }
  return tracks;
}

void BM_FloatTracksAdvance(benchmark::State& state) {
  std::vector<Ov::cEasing<float>> tracks = FloatTracks(int(state.range(0)));
  for (auto _ : state) {
    for (Ov::cEasing<float>& track : tracks) track.advance(1.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}
// curve -1: curves 0, 1 and 2 in turn, the pair of the plain loop; then each curve alone.
BENCHMARK(BM_FloatTracksAdvance)->ArgName("curve")->Arg(kMixedCurves)->Arg(0)->Arg(1)->Arg(2);

// The same values moved by a straight lerp with the same repeat.
void BM_PlainLerpLoop(benchmark::State& state) {
  struct Lerp {
    float from, to, duration, elapsed, value;
  };
  std::vector<Lerp> lerps;
  for (const FloatTrackValues& v : TrackValues()) lerps.push_back({v.from, v.to, v.duration, 0.0f, v.from});
  for (auto _ : state) {
    for (Lerp& l : lerps) {
      l.value = l.from + (l.to - l.from) * (l.elapsed / l.duration);
      l.elapsed += 1.0f;
      if (l.elapsed > l.duration) l.elapsed -= l.duration;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_PlainLerpLoop);

void BM_ColorTracksAdvance(benchmark::State& state) {
  std::vector<Ov::cEasing<Ov::Color>> tracks(kTracks);
  const std::vector<FloatTrackValues> values = TrackValues();
  for (int i = 0; i < kTracks; ++i) {
    const FloatTrackValues& v = values[i];
    tracks[i].setTrack(v.duration, Ov::cEasingBase::kRepeat, v.mode, Ov::ShapeFromByte(63, v.mode),
                       Ov::Color(0x10203040u * std::uint32_t(i % 5)),
                       Ov::Color(0xFFEEDDCCu - std::uint32_t(i)));
  }
  for (auto _ : state) {
    for (Ov::cEasing<Ov::Color>& track : tracks) track.advance(1.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_ColorTracksAdvance);

// Four float tracks per colour track: what a colour costs as separate channels.
void BM_FourFloatTracksAdvance(benchmark::State& state) {
  std::vector<Ov::cEasing<float>> tracks = FloatTracks();
  std::vector<Ov::cEasing<float>> channels;
  for (int copy = 0; copy < 4; ++copy) channels.insert(channels.end(), tracks.begin(), tracks.end());
  for (auto _ : state) {
    for (Ov::cEasing<float>& track : channels) track.advance(1.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTracks);  // counted per colour
}
BENCHMARK(BM_FourFloatTracksAdvance);

}  // namespace

BENCHMARK_MAIN();
