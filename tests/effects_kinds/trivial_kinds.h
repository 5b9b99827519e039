#pragma once

// Two stand-in kinds for tests and benchmarks: a timeline task that fades as the base says, and an
// emitter of trivial primitives (the base step only) that notes when it emits and what it launched.

#include <cstdint>
#include <deque>
#include <vector>

#include "effects/kinds/emitter/eft_emit_base.h"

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
  static void Step(Ov::cEftPrimBase* const* prims, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) static_cast<TrivialPrim*>(prims[i])->cEftPrimBase::update();
  }

 private:
  std::uint16_t index_;
};

class TrivialEmitter : public Ov::tEftEmitBase {
 public:
  TrivialEmitter(const Ov::cEftParam& block, Ov::cEftGroup* owner, PrimJob job = &TrivialPrim::Step)
      : tEftEmitBase(block, owner, job) {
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

}  // namespace effects_test
