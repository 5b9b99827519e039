#pragma once

// Torvan::Sensor: what lies around an owner actor, without the collision world. Targets are circles
// fixed to other actors (an offset mirrored by that actor's direction, a radius, a value); Update sums
// the values of the circles that reach into each of eight direction sectors of an inner and an outer
// ring around the owner, and of those that reach its centre disc. Sector 0 lies straight ahead of the
// owner, sector 2 towards increasing y. Neither the owner nor the targets' actors are kept alive; a
// target whose actor is gone leaves the list at the next Update. Game thread only.
//
// The records live in one vector per sensor, in the order of Add, so an Update walks them in a line
// and allocates nothing. Guards the plain arithmetic lacks: the arc cosine's argument is clamped to
// [-1, 1], and an inner radius of 0 (or less) counts a circle that holds the owner as covering the
// rings, so no NaN reaches a sector index.

#include "framework/actor/actors/actor_2d.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sqrat.h"

namespace Torvan {

class Sensor : public std::enable_shared_from_this<Sensor> {
 public:
  static constexpr int kSectors = 8;

  struct Target {
    float x, y;  // offset from the actor; x mirrored by its direction
    std::int32_t value;
    float radius;
    std::weak_ptr<Actor2D> actor;
    const Actor2D* native;  // the actor's address, read only while `actor` has not expired
  };

  Sensor() = default;
  Sensor(const Sensor&) = delete;
  Sensor& operator=(const Sensor&) = delete;
  virtual ~Sensor() = default;

  // Null `owner`: nothing changes. The targets stay.
  void Init(const std::shared_ptr<Actor2D>& owner, std::int32_t centerRadius, std::int32_t innerRadius,
            std::int32_t outerRadius);
  // Null `actor`: nothing is added.
  void Add(const std::shared_ptr<Actor2D>& actor, std::int32_t x, std::int32_t y, std::int32_t radius,
           std::int32_t value);
  void Update();

  std::int32_t GetCenter() const { return center_; }
  // Throw std::out_of_range for an index outside 0 to 7.
  std::int32_t GetInner(std::int32_t sector) const;
  std::int32_t GetOuter(std::int32_t sector) const;
  std::size_t TargetCount() const { return targets_.size(); }

  // Script forms: an instance of a class other than Actor2D raises "wrong type".
  void ScriptInit(Sqrat::Object owner, std::int32_t centerRadius, std::int32_t innerRadius,
                  std::int32_t outerRadius);
  void ScriptAdd(Sqrat::Object actor, std::int32_t x, std::int32_t y, std::int32_t radius,
                 std::int32_t value);
  // The script class "Sensor" into `torvan`.
  static void Register(Sqrat::Table torvan);

 private:
  // Adds one target at (dx, dy) from the owner, at squared distance d2, within reach of the outer ring.
  void Sense(float dx, float dy, float d2, float r, std::int32_t v);
  // Adds `v` to `sums` for every sector of the span (theta - h, theta + h).
  static void AddSpan(std::array<std::int32_t, kSectors>& sums, float theta, float h, std::int32_t v);
  void AddAll(std::array<std::int32_t, kSectors>& sums, std::int32_t v);

  float centerRadius_ = 0, innerRadius_ = 0, outerRadius_ = 0;
  std::weak_ptr<Actor2D> owner_;
  std::vector<Target> targets_;
  std::array<std::int32_t, kSectors> inner_ = {};
  std::array<std::int32_t, kSectors> outer_ = {};
  std::int32_t center_ = 0;
};

}  // namespace Torvan
