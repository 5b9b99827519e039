// The lazy frustum under concurrent tests: jobs on several threads test spheres against a camera whose
// frustum was just invalidated; one builds it, every thread then reads the finished planes.

#include <gtest/gtest.h>

#include <atomic>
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
  for (int round = 0; round < 20; ++round) {
    camera.setLookAt({0, 0, 500.0f + float(round)}, {0, 0, 0}, 60, 10, 10000);  // frustum out of date
    std::atomic<int> ready{0};
    std::vector<std::uint32_t> inView(kThreads), behind(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        inView[t] = camera.cullSphere({0, 0, 0}, 1);
        behind[t] = camera.cullSphere({0, 0, 495.0f + float(round)}, 1);  // before near
      });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(inView[t], 0u) << round << " " << t;
      EXPECT_EQ(behind[t], 1u) << round << " " << t;
    }
  }
}

}  // namespace
