#pragma once

// The kind tests' engine with the trail kinds entered, and definitions of one element made by the
// effect writer.

#include <functional>

#include "effect_trail_fields.h"
#include "effects/kinds/trail/trail_kinds.h"
#include "test_kinds.h"

namespace effects_test {

class TrailEngine : public EffectEngine {
 protected:
  void SetUp() override {
    Ov::RegisterTrailKinds();
    EffectEngine::SetUp();
  }

  // One element of `kind` from its defaults, changed by `edit`, requested at `at`.
  Ov::cEftGroup* Play(std::uint8_t kind, const std::function<void(vemra::assets::FieldBlock&)>& edit,
                      const Ov::Vec3& at = {}) {
    vemra::assets::EffectDefinition definition;
    definition.elements.push_back(vemra::assets::EffectElement(kind));
    if (edit) edit(definition.elements.back());
    chain_ = Load(definition);
    return effect_->req(*chain_, Ov::cAttachmentRot(at));
  }

  std::unique_ptr<Ov::cEftResChain> chain_;
};

}  // namespace effects_test
