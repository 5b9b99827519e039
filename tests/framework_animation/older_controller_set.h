#pragma once

// A version-16 set for the controller kinds that read key-frame parts, every part keeping its source
// record: take 1 shows a sprite part (key frame 0), then a ring part (key frame 1), and goes on to a
// take whose one key frame shows a cylinder part. Each key frame lasts one frame.

#include "framework/animation/sets/animation_set_2d.h"
#include "older_animation_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace animation_test {

inline std::shared_ptr<Torvan::AnimationSet2D> LoadPartsSet(vemra::testing::TempWorkingFolder& folder,
                                                            Torvan::AnimationKinds& kinds) {
  namespace assets = vemra::assets;
  folder.Write("parts/pic.png", assets::WritePng(assets::Rgba(8, 4)));
  assets::OldSetFile file{.version = 16};
  file.textures = {{.kind = 0, .name = "pic.png"}};
  assets::OldTake first{.id = 1};
  first.keyFrames.resize(2);
  first.keyFrames[0].parts = {{.x = 1, .y = 2, .width = 6, .height = 3, .blend = 2, .flags = 1}};
  first.keyFrames[1].parts = {{.kind = 1, .width = 8, .height = 4, .kindValues = {5, 9, 12}, .flags = 1}};
  assets::OldTake next{.id = assets::kContinuesPreviousTake};
  next.keyFrames.resize(1);
  next.keyFrames[0].parts = {
      {.kind = 2, .x = 2, .y = 1, .width = 4, .height = 2, .kindValues = {3, 6, 10, 8}, .flags = 1}};
  file.records = {{.take = first}, {.take = next}};
  folder.Write("parts/set.anm", assets::WriteOldAnimationSet(file));
  auto set = std::make_shared<Torvan::AnimationSet2D>();
  EXPECT_TRUE(set->Load("parts/set.anm", nullptr, kinds));
  return set;
}

}  // namespace animation_test
