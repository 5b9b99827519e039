#pragma once

// The engine as the kind tests run it: the core started with noGraphics, a seeded random pool, the
// effect singleton, and the stand-in kinds of trivial_kinds.h in place of two real ones.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effect_files.h"
#include "support/effects/engine_set.h"
#include "trivial_kinds.h"

namespace effects_test {

// Kind 9 plays as TimelineTask and kind 1 as TrivialEmitter while the fixture lives.
class EffectEngine : public ::testing::Test {
 protected:
  static constexpr std::uint8_t kTimelineKind = Ov::kEftBlur;
  static constexpr std::uint8_t kEmitterKind = Ov::kEftParticle;

  void SetUp() override {
    Ov::RegisterEffectKinds();
    Ov::StartUp({.noGraphics = 1});
    Ov::sTask::Instance()->setSingleThread(true);
    random_ = std::make_unique<Ov::cRandomPool>(7, 0, 1);
    effect_ = std::make_unique<Ov::sEffect>(nullptr);
    savedTimeline_ = Ov::EffectKindEntry(kTimelineKind).factory;
    savedEmitter_ = Ov::EffectKindEntry(kEmitterKind).factory;
    Ov::EffectKindEntry(kTimelineKind).factory = &Make<TimelineTask>;
    Ov::EffectKindEntry(kEmitterKind).factory = &Make<TrivialEmitter>;
  }
  void TearDown() override {
    effect_.reset();
    Ov::ShutDown();
    random_.reset();
    Ov::EffectKindEntry(kTimelineKind).factory = savedTimeline_;
    Ov::EffectKindEntry(kEmitterKind).factory = savedEmitter_;
  }

  void Frame() { RunFrame(*effect_); }

  static std::unique_ptr<Ov::cEftResChain> Load(const vemra::assets::EffectDefinition& definition) {
    const vemra::assets::Bytes file = vemra::assets::WriteEffectDefinition(definition);
    auto chain = std::make_unique<Ov::cEftResChain>();
    EXPECT_TRUE(chain->load(file.data(), file.size()));
    return chain;
  }

  std::unique_ptr<Ov::cRandomPool> random_;
  std::unique_ptr<Ov::sEffect> effect_;

 private:
  Ov::EftTaskFactory savedTimeline_ = nullptr;
  Ov::EftTaskFactory savedEmitter_ = nullptr;
};

}  // namespace effects_test
