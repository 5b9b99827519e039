// The lazy frustum under concurrent tests: threads test spheres against a camera whose frustum was just
// invalidated; one builds it, every thread then reads the finished planes.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/camera/ov_camera.h"

namespace {

TEST(CameraThreads, EightThreadsBuildAndReadTheFrustumOnce) {
  Ov::sCamera registry;
  Torvan::OvCamera camera(&registry);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  std::barrier<> roundStart(kThreads + 1), roundEnd(kThreads + 1);
  std::vector<std::uint32_t> inView(kThreads), behind(kThreads);
  int round = 0;
  auto cull = [&](int t) {
    inView[t] |= camera.cullSphere({0, 0, 0}, 1);
    behind[t] |= camera.cullSphere({0, 0, 495.0f + float(round)}, 1);  // before near
  };
  // Odd rounds: all threads at once, racing to build. Even rounds: thread 0 builds while the others wait
  // for the valid bit without any ordering, so they read planes another thread wrote through that bit
  // alone. The same threads serve every round.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        roundStart.arrive_and_wait();
        if (r % 2 == 0 && t != 0) {
          while ((camera.flags.load(std::memory_order_relaxed) & Ov::tCamera::kFrustumValid) == 0) {
            std::this_thread::yield();
          }
        }
        cull(t);
        roundEnd.arrive_and_wait();
      }
    });
  }
  for (round = 0; round < kRounds; ++round) {
    camera.setLookAt({0, 0, 500.0f + float(round)}, {0, 0, 0}, 60, 10, 10000);  // frustum out of date
    std::fill(inView.begin(), inView.end(), 0u);
    std::fill(behind.begin(), behind.end(), 0u);
    roundStart.arrive_and_wait();
    roundEnd.arrive_and_wait();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(inView[t], 0u) << round << " " << t;
      EXPECT_EQ(behind[t], 1u) << round << " " << t;
    }
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
