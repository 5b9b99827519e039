#pragma once

// The engine as the kind tests run it (core started with noGraphics, a seeded random pool, the effect
// singleton) and two test kinds put in place of real ones while a test runs: a timeline task that
// fades as the base says, and an emitter of trivial primitives that notes when it emits.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/emitter/eft_emit_base.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effect_files.h"

namespace effects_test {

class TimelineTask : public Ov::tEftBase {
 public:
  using tEftBase::tEftBase;
  void update() override {
    tEftBase::update();
    updateFade();
  }
};

class TrivialPrim : public Ov::cEftPrimBase {
 public:
  explicit TrivialPrim(std::uint16_t index) : index_(index) {}
  void reset() override {
    const Ov::cEftParam& block = *emitter->getParam();
    fadeIn = block.fadeIn;
    keep = block.keep;
    fadeOut = block.fadeOut;
    total = static_cast<std::uint16_t>(fadeIn + keep + fadeOut);
  }
  std::uint16_t poolIndex() const override { return index_; }
  static void Step(Ov::cEftPrimBase* prim) { prim->update(); }

 private:
  std::uint16_t index_;
};

class TrivialEmitter : public Ov::tEftEmitBase {
 public:
  TrivialEmitter(const Ov::cEftParam& block, Ov::cEftGroup* owner)
      : tEftEmitBase(block, owner, &TrivialPrim::Step) {
    for (std::uint16_t i = 0; i < getEmitParam().poolSize; ++i) pool_.emplace_back(i);
    for (TrivialPrim& prim : pool_) prim.bind(this, block);
  }
  std::int32_t emissionLife() const override { return emitDuration < 0 ? -1 : emitDuration + 1; }
  Ov::cEftPrimBase* getPrim(std::uint16_t index) override { return &pool_[index]; }
  bool emit(Ov::cEftInsBase* instance) override {
    if (!tEftEmitBase::emit(instance)) return false;
    emissions.push_back({static_cast<int>(instance->emitClock), launch(instance)});
    return true;
  }

  struct Emission {
    int clock;
    std::uint32_t launched;
  };
  std::vector<Emission> emissions;

 private:
  std::deque<TrivialPrim> pool_;  // primitives do not move
};

template <class T>
Ov::tEftBase* Make(const Ov::cEftParam& block, Ov::cEftGroup* group) {
  return new T(block, group);
}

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

  // One frame as the engine runs it: housekeeping, then the scheduler's phases.
  void Frame() {
    effect_->update();
    Ov::sTask& scheduler = *Ov::sTask::Instance();
    scheduler.update();
    scheduler.updateSequential();
    scheduler.updateParallel();
    scheduler.postUpdate();
  }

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
