#pragma once

// The kind tests' engine with the spark kinds (ELECT and SPARK) entered, and one element of them made
// by the effect writer and played at an attachment.

#include <algorithm>
#include <functional>

#include "effect_spark_fields.h"
#include "effects/kinds/spark/spark_kinds.h"
#include "trail_fixture.h"

namespace effects_test {

class SparkEngine : public TrailEngine {
 protected:
  void SetUp() override {
    Ov::RegisterSparkKinds();
    TrailEngine::SetUp();
  }

  // The task of one element of `kind` from its defaults, changed by `edit`; null when none was made.
  template <class Task>
  Task* Start(std::uint8_t kind, const std::function<void(vemra::assets::FieldBlock&)>& edit,
              const Ov::cAttachmentRot& at = {}) {
    vemra::assets::EffectDefinition definition;
    definition.elements.push_back(vemra::assets::EffectElement(kind));
    if (edit) edit(definition.elements.back());
    chain_ = Load(definition);
    group_ = effect_->req(*chain_, at);
    return group_ ? dynamic_cast<Task*>(group_->tasks.at(0)) : nullptr;
  }

  // Whether `task` still runs in the group that was `group_` with `id`: the scheduler deletes a task
  // whose life is over, and its group stays listed until the next frame.
  bool StillRuns(const Ov::tEftBase* task, std::int32_t id) const {
    const Ov::cEftGroup* group = effect_->find(id);
    return group && std::find(group->tasks.begin(), group->tasks.end(), task) != group->tasks.end();
  }

  Ov::cEftGroup* group_ = nullptr;
};

}  // namespace effects_test
