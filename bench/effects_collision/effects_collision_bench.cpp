// The collision tests as the spark and particle jobs run them: sphere-line and line-line over 100,000
// pairs with hit records, beside a plain inline point-to-segment distance over the same pairs, from one
// thread and from eight (the shapes shared read-only, each thread writing its own hit records).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/runtime/collision/collision_shape.h"

namespace {

constexpr int kPairs = 100000;

struct Pairs {
  std::vector<Ov::cCollisionSphere> spheres;
  std::vector<Ov::cCollisionLine> lines;   // each sphere's partner
  std::vector<Ov::cCollisionLine> others;  // each line's partner in the line-line pairs
  // The same points, plain: sphere centre, line start and end.
  std::vector<Ov::Vec3> centres, starts, ends;
};

// Short moves (a spark's step) and shapes of a few units, spread so that about half the pairs meet.
const Pairs& SharedPairs() {
  static const Pairs pairs = [] {
    Pairs p;
    std::uint32_t seed = 2026;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    auto point = [&next](float reach) { return Ov::Vec3(next() * reach, next() * reach, next() * reach); };
    p.spheres.reserve(kPairs);
    p.lines.reserve(kPairs);
    p.others.reserve(kPairs);
    for (int i = 0; i < kPairs; ++i) {
      const Ov::Vec3 centre = point(100.0f);
      const Ov::Vec3 start = centre + point(4.0f);
      const Ov::Vec3 end = start + point(3.0f);
      p.spheres.emplace_back(2.0f + next(), Ov::cAttachment(centre));
      p.lines.emplace_back(0.5f, Ov::cAttachment(start), Ov::cAttachment(end));
      p.others.emplace_back(0.5f, Ov::cAttachment(start + point(2.0f)), Ov::cAttachment(end + point(2.0f)));
      p.centres.push_back(centre);
      p.starts.push_back(start);
      p.ends.push_back(end);
    }
    return p;
  }();
  return pairs;
}

inline float PointToSegment(const Ov::Vec3& p, const Ov::Vec3& a, const Ov::Vec3& b) {
  const Ov::Vec3 d = b - a;
  const float t = std::clamp(Ov::Vec3::dot(p - a, d) / d.lengthSq(), 0.0f, 1.0f);
  return std::sqrt((p - (a + d * t)).lengthSq());
}

void BM_PlainPointToSegment(benchmark::State& state) {
  const Pairs& p = SharedPairs();
  std::vector<float> distances(kPairs);
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) distances[i] = PointToSegment(p.centres[i], p.starts[i], p.ends[i]);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(distances.data());
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PlainPointToSegment)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// test(i, hit) over every pair, each thread writing hit records of its own.
template <class Test>
void RunPairs(benchmark::State& state, Test&& test) {
  std::vector<Ov::cHitInfo> hits(kPairs);
  std::int64_t hitCount = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) hitCount += test(i, &hits[i]);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(hits.data());
  state.counters["hit_share"] = benchmark::Counter(double(hitCount) / double(state.iterations() * kPairs),
                                                   benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(state.iterations() * kPairs);
}

// Through the interface, as the kinds call the shapes of their group. With arg 0 no hit record is asked
// for: the test only answers, which shows what the records cost.
void BM_SphereLine(benchmark::State& state) {
  const Pairs& p = SharedPairs();
  const bool record = state.range(0) != 0;
  RunPairs(state, [&p, record](int i, Ov::cHitInfo* hit) {
    const Ov::iCollision& sphere = p.spheres[i];
    return sphere.collideLine(p.lines[i], record ? hit : nullptr);
  });
}
BENCHMARK(BM_SphereLine)->Arg(1)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_SphereLine)->Arg(0)->Threads(1)->UseRealTime();

void BM_LineLine(benchmark::State& state) {
  const Pairs& p = SharedPairs();
  const bool record = state.range(0) != 0;
  RunPairs(state, [&p, record](int i, Ov::cHitInfo* hit) {
    const Ov::iCollision& line = p.lines[i];
    return line.collideLine(p.others[i], record ? hit : nullptr);
  });
}
BENCHMARK(BM_LineLine)->Arg(1)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_LineLine)->Arg(0)->Threads(1)->UseRealTime();

// Each shape against the next pair's line, far away: nearly every test misses, as most of a spark's or
// particle's tests against its group's shapes do. Arg 0 sphere-line, 1 line-line, with hit records.
void BM_MostlyMissing(benchmark::State& state) {
  const Pairs& p = SharedPairs();
  const bool lines = state.range(0) != 0;
  RunPairs(state, [&p, lines](int i, Ov::cHitInfo* hit) {
    const Ov::iCollision& shape = lines ? static_cast<const Ov::iCollision&>(p.others[i]) : p.spheres[i];
    return shape.collideLine(p.lines[(i + 1) % kPairs], hit);
  });
}
BENCHMARK(BM_MostlyMissing)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
