#pragma once

// Actors with real key-frame shapes: a set file of one take per scene piece, played by
// AnimationController2D, and a group with a live World2D around them.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/world/world_2d.h"
#include "framework/animation/controllers/actor_collision_data.h"
#include "framework/animation/controllers/animation_controller_2d.h"

#include "animation_files.h"
#include "support/temp_folder.h"

#include <memory>
#include <vector>

namespace actor_test {

namespace assets = vemra::assets;

// Motions of the shape set. Groups are in file order: bounds (1), registered (2), contact tests (3).
enum ShapeMotion : std::uint32_t {
  kBlock = 1,      // a 5 x 5 half-extent box in each group
  kWall = 2,       // a 10 x 100 wall in each group
  kTwoProbes = 3,  // group 2 one box; group 3 two boxes side by side, both over a neighbour
  kBare = 4,       // no shapes
  kSwitching = 5,  // key frame 0 a box, 1 a sphere, 2 two boxes, 3 none (group 2 only)
};

inline assets::AnimShape BoxShape(float a, float b, float x = 0, float y = 0) {
  return {.kind = 0, .extentA = a, .extentB = b, .x = x, .y = y};
}

class ShapeSet {
 public:
  ShapeSet() {
    auto take = [](std::uint32_t motion, std::vector<std::array<std::vector<assets::AnimShape>, 3>> frames) {
      assets::AnimTake t{.id = motion};
      for (auto& groups : frames) t.keyFrames.push_back({.shapeGroups = std::move(groups)});
      return t;
    };
    const assets::AnimShape block = BoxShape(5, 5);
    assets::AnimSetFile file;
    file.takes = {
        take(kBlock, {{{{block}, {block}, {block}}}}),
        take(kWall, {{{{BoxShape(10, 100)}, {BoxShape(10, 100)}, {BoxShape(10, 100)}}}}),
        take(kTwoProbes, {{{{block}, {block}, {BoxShape(5, 5, -4), BoxShape(5, 5, 4)}}}}),
        take(kBare, {{}}),
        take(kSwitching, {{{{}, {block}, {}}},
                          {{{}, {{.kind = 1, .extentA = 5}}, {}}},
                          {{{}, {block, BoxShape(5, 5, 20)}, {}}},
                          {{}}}),
    };
    folder_.Write("shapes.anm", assets::WriteAnimationSet(file));
    set_ = std::make_shared<Torvan::AnimationSet2D>();
    loaded_ = set_->Load("shapes.anm", nullptr, kinds_);
  }
  bool Loaded() const { return loaded_; }

  // Gives `actor` a controller playing `motion`, in `group`, initialised at (x, y).
  void Play(Torvan::Actor2D& actor, ShapeMotion motion, const std::shared_ptr<Torvan::Actor2DGroup>& group,
            float x, float y) {
    auto controller = std::make_shared<Torvan::AnimationController2D>(&actor, set_);
    controller->SetMotion(motion, 0);
    actor.anime = controller;
    if (group && actor.ownerGroup.expired()) group->Add(actor.shared_from_this());
    HSQOBJECT none;
    sq_resetobject(&none);
    actor.Init(x, y, 1, none, none);
  }

 private:
  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::shared_ptr<Torvan::AnimationSet2D> set_;
  bool loaded_ = false;
};

// A group over a live world spanning (-1000, -1000)-(5000, 5000).
inline std::shared_ptr<Torvan::Actor2DGroup> GroupWithWorld() {
  auto group = std::make_shared<Torvan::Actor2DGroup>();
  group->world = std::make_shared<Torvan::World2D>();
  group->world->Init(-1000, -1000, 0, 5000, 5000, 0);
  return group;
}

}  // namespace actor_test
