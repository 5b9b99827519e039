#include "effects/runtime/core/random_pool.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "effects/runtime/core/local_time.h"

namespace Ov {
namespace {

cRandomPool* gPool = nullptr;

// Draws are mapped through 65535 steps, as the effect data were made with.
constexpr std::uint64_t kSteps = 65535;

}  // namespace

std::uint32_t ClockSeedStep() {
  const LocalTime t = ReadLocalTime();
  return static_cast<std::uint32_t>(t.year + t.month + t.dayOfWeek + t.day + t.hour + t.minute + t.second +
                                    t.millisecond);
}

cRandomPool::cRandomPool(std::uint32_t seedStep, std::uint32_t, unsigned memberCount,
                         GeneratorFactory factory) {
  const unsigned count = std::clamp(memberCount, 1u, kMaxMembers);
  const std::uint32_t step = seedStep != 0 ? seedStep : ClockSeedStep();
  members_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    std::unique_ptr<iRandom> generator = factory ? factory() : std::make_unique<cSFMT19937>();
    generator->init((i + 1) * step);
    members_.push_back(std::make_unique<cRandom>(std::move(generator)));
  }
  gPool = this;
}

cRandomPool::~cRandomPool() {
  if (gPool == this) gPool = nullptr;
}

cRandomPool* cRandomPool::Instance() { return gPool; }

std::uint64_t cRandomPool::draw() {
  // The counter only spreads requests: two threads may share a member, whose lock keeps them apart.
  const std::uint32_t turn = lastIndex_.fetch_add(1, std::memory_order_relaxed) + 1;
  return members_[turn % members_.size()]->draw();
}

std::int32_t cRandomPool::randomInt(std::int32_t min, std::int32_t max) {
  if (min > max) std::swap(min, max);
  const double r = static_cast<double>(draw() % kSteps);
  // max - min + 1 in unsigned arithmetic reaches 2^32 for the full range; in double it stays exact.
  const double span =
      static_cast<double>(static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min)) + 1.0;
  const auto offset = static_cast<std::uint32_t>(std::trunc(r * span / 65536.0));  // below span
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(min) + offset);
}

float cRandomPool::randomFloat(float min, float max) {
  const float r = static_cast<float>(draw() % kSteps);
  return r / 65535.0f * (max - min) + min;
}

std::int32_t RandomInt(std::int32_t min, std::int32_t max) {
  return cRandomPool::Instance()->randomInt(min, max);
}

float RandomFloat(float min, float max) { return cRandomPool::Instance()->randomFloat(min, max); }

}  // namespace Ov
