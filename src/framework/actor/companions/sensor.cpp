#include "framework/actor/companions/sensor.h"

#include "framework/actor/companion_classes.h"
#include "framework/actor/companions/companion_target.h"
#include "host/memory/sqrat_shared_pool_allocator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Torvan {

namespace {

constexpr float kSectorsPerRadian = 1.2732395f;  // 4 / pi

std::int32_t SectorSum(const std::array<std::int32_t, Sensor::kSectors>& sums, std::int32_t sector) {
  if (sector < 0 || sector >= Sensor::kSectors) throw std::out_of_range("sector index out of range (0 to 7)");
  return sums[std::size_t(sector)];
}

}  // namespace

void Sensor::Init(const std::shared_ptr<Actor2D>& owner, std::int32_t centerRadius, std::int32_t innerRadius,
                  std::int32_t outerRadius) {
  if (!owner) return;
  owner_ = owner;
  centerRadius_ = float(centerRadius);
  innerRadius_ = float(innerRadius);
  outerRadius_ = float(outerRadius);
}

void Sensor::Add(const std::shared_ptr<Actor2D>& actor, std::int32_t x, std::int32_t y, std::int32_t radius,
                 std::int32_t value) {
  if (!actor) return;
  targets_.push_back({float(x), float(y), value, float(radius), actor, actor.get()});
}

std::int32_t Sensor::GetInner(std::int32_t sector) const { return SectorSum(inner_, sector); }
std::int32_t Sensor::GetOuter(std::int32_t sector) const { return SectorSum(outer_, sector); }

void Sensor::Update() {
  inner_.fill(0);
  outer_.fill(0);
  center_ = 0;
  const std::shared_ptr<Actor2D> owner = owner_.lock();
  if (!owner) return;
  const float dir = owner->direction;
  const float cx = owner->x, cy = owner->y;
  const float outer = outerRadius_;
  // Dead targets are squeezed out in the same pass. Nothing here calls a script, so a live actor stays
  // alive through its record's turn without taking a strong reference.
  auto kept = targets_.begin();
  for (auto it = targets_.begin(); it != targets_.end(); ++it) {
    if (it->actor.expired()) continue;
    if (kept != it) *kept = std::move(*it);
    const Target& target = *kept++;
    const Actor2D& actor = *target.native;
    const float dx = (actor.x + target.x * actor.direction - cx) * dir;
    const float dy = actor.y + target.y - cy;
    const float d2 = dx * dx + dy * dy;
    const float r = target.radius;
    if (d2 > (outer + r) * (outer + r)) continue;
    Sense(dx, dy, d2, r, target.value);
  }
  targets_.erase(kept, targets_.end());
}

void Sensor::Sense(float dx, float dy, float d2, float r, std::int32_t v) {
  const float inner = innerRadius_;
  const float d = std::sqrt(d2);
  if (d2 <= r * r) {
    center_ += v;
    if (r - d > inner || inner <= 0) {
      AddAll(inner_, v);
      AddAll(outer_, v);
    } else if (r + d > inner) {
      const float cosine = (inner * inner + d2 - r * r) / (2 * d * inner);
      AddSpan(outer_, std::atan2(dy, dx), std::acos(std::clamp(cosine, -1.0f, 1.0f)), v);
      AddAll(inner_, v);
    } else {
      AddAll(inner_, v);
    }
    return;
  }
  const float theta = std::atan2(dy, dx), h = std::asin(r / d);
  if (d2 > (inner + r) * (inner + r)) {
    AddSpan(outer_, theta, h, v);
  } else if ((inner - r) * (inner - r) > d2) {
    AddSpan(inner_, theta, h, v);
  } else {
    AddSpan(inner_, theta, h, v);
    AddSpan(outer_, theta, h, v);
  }
  if ((centerRadius_ + r) * (centerRadius_ + r) > d2) center_ += v;
}

void Sensor::AddSpan(std::array<std::int32_t, kSectors>& sums, float theta, float h, std::int32_t v) {
  const int lo = int((theta - h) * kSectorsPerRadian + 8.5f);
  const int hi = int((theta + h) * kSectorsPerRadian + 8.5f);
  for (int k = lo; k <= hi; ++k) sums[std::size_t(k & (kSectors - 1))] += v;
}

void Sensor::AddAll(std::array<std::int32_t, kSectors>& sums, std::int32_t v) {
  for (std::int32_t& sum : sums) sum += v;
}

void Sensor::ScriptInit(Sqrat::Object owner, std::int32_t centerRadius, std::int32_t innerRadius,
                        std::int32_t outerRadius) {
  Init(ActorTarget(owner), centerRadius, innerRadius, outerRadius);
}

void Sensor::ScriptAdd(Sqrat::Object actor, std::int32_t x, std::int32_t y, std::int32_t radius,
                       std::int32_t value) {
  Add(ActorTarget(actor), x, y, radius, value);
}

void Sensor::Register(Sqrat::Table torvan) {
  using S = Sensor;
  Sqrat::Class<S, Sqrat::SharedPoolAllocator<S>> sensor(torvan.GetVM(), "Sensor");
  sensor.Func("Init", &S::ScriptInit)
      .Func("Add", &S::ScriptAdd)
      .Func("Update", &S::Update)
      .Func("GetCenter", &S::GetCenter)
      .Func("GetInner", &S::GetInner)
      .Func("GetOuter", &S::GetOuter);
  torvan.Bind("Sensor", sensor);
}

void RegisterSensorClass(Sqrat::Table torvan) { Sensor::Register(std::move(torvan)); }

}  // namespace Torvan
