#pragma once

// The effect bridge as the program starts it, over the recording backend: a main machine with
// `torvan.effect`, an in-memory package of effect files, and stand-in kinds in place of two real ones
// (kind 9 plays as a task that notes each draw, kind 1 as the trivial emitter).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effect_files.h"
#include "effects/bridge/effect_api.h"
#include "framework/animation/layers/animation_kinds.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/screen/screen_kinds.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/particle/eft_particle.h"
#include "trivial_kinds.h"
#include "host/package/package_set.h"
#include "render/script/graphics.h"
#include "support/host/file_fixtures.h"
#include "support/render/graphics_fixture.h"
#include "support/temp_folder.h"

namespace bridge_test {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

// Notes the group of every draw, in order.
class DrawnTask : public effects_test::TimelineTask {
 public:
  using TimelineTask::TimelineTask;
  void render() override { Drawn().push_back(group ? group->id : -1); }
  static std::vector<int>& Drawn() {
    static std::vector<int> drawn;
    return drawn;
  }
};

class EffectBridge : public graphics_test::GraphicsModuleTest {
 protected:
  static constexpr std::uint8_t kDrawnKind = Ov::kEftBlur;

  void SetUp() override {
    GraphicsModuleTest::SetUp();
    effectTable_ = Sqrat::Table(vm_);
    torvan_.Bind("effect", effectTable_);
    Ov::RegisterEffectKinds();
    Ov::RegisterParticleKind();  // before the stand-ins: the bridge's start would enter it over them
    Ov::RegisterScreenKinds();
    savedDrawn_ = Ov::EffectKindEntry(kDrawnKind).factory;
    savedEmitter_ = Ov::EffectKindEntry(Ov::kEftParticle).factory;
    Ov::EffectKindEntry(kDrawnKind).factory = &effects_test::Make<DrawnTask>;
    Ov::EffectKindEntry(Ov::kEftParticle).factory = &effects_test::Make<effects_test::TrivialEmitter>;
    DrawnTask::Drawn().clear();
  }
  void TearDown() override {
    Torvan::TerminateEffectAPI(api_);
    effectTable_ = Sqrat::Table();
    Ov::EffectKindEntry(kDrawnKind).factory = savedDrawn_;
    Ov::EffectKindEntry(Ov::kEftParticle).factory = savedEmitter_;
    GraphicsModuleTest::TearDown();
  }

  // Starts the bridge over a package of `files` (names inside the game folder); a later start keeps the
  // package of the first.
  void Start(const std::vector<vemra::pak::SourceFile>& files = {},
             std::string_view baseFolder = "data/effect") {
    if (!files.empty() && !packageAdded_) {
      packageAdded_ = true;
      const std::string package = folder_.Write("test.pak", vemra::testing::BuildImage(files));
      const Brel::PackageKey key = vemra::testing::TestKey().PublicKey();
      ASSERT_TRUE(packages_.AddPackage(package.c_str(), &key));
    }
    api_ = Torvan::InitEffectAPI(effectTable_, baseFolder,
                                 {.packages = &packages_, .seed = 1, .animationKinds = &animationKinds_});
  }

  // A definition of `count` elements that draw every frame and never end.
  static as::Bytes Drawn(int count = 1) {
    as::EffectDefinition definition;
    for (int i = 0; i < count; ++i)
      definition.elements.push_back(as::EffectElement(kDrawnKind).Set<std::int16_t>(eft::kKeep, -1));
    return as::WriteEffectDefinition(definition);
  }

  // The bridge over "a.eft" (Drawn()), "fade.eft", which draws until stopped and then fades for
  // `fadeFrames`, and "none.eft", whose one element is disabled, so a request of it makes no group.
  void StartWithStopAndNoTask(std::int16_t fadeFrames) {
    as::EffectDefinition fading, none;
    fading.elements.push_back(as::EffectElement(kDrawnKind)
                                  .Set<std::int16_t>(eft::kKeep, -1)
                                  .Set<std::int16_t>(eft::kFadeOut, fadeFrames));
    none.elements.push_back(as::EffectElement(kDrawnKind).Set<std::uint32_t>(eft::kFlags, 1));
    Start({{"data/effect/a.eft", Drawn()},
           {"data/effect/fade.eft", as::WriteEffectDefinition(fading)},
           {"data/effect/none.eft", as::WriteEffectDefinition(none)}});
  }

  // One frame of the update signal: the bridge's groups 1 and 3.
  static void Frame() { Torvan::UpdateSignal(); }

  // Runs the render slot `name`.
  static void Draw(const std::string& name) { Torvan::Graphics::State().slots.at(name)->Execute(); }

  std::string Evaluate(const std::string& expression) {
    const std::string error = RunMain("result <- " + expression);
    if (!error.empty()) return error;
    return RunMain("print(result)").empty() ? Result() : "print failed";
  }
  std::string Result() {
    sq_pushroottable(vm_);
    sq_pushstring(vm_, "result", -1);
    std::string text = "?";
    if (SQ_SUCCEEDED(sq_get(vm_, -2))) {
      sq_tostring(vm_, -1);
      const SQChar* s = nullptr;
      sq_getstring(vm_, -1, &s);
      text = s ? s : "";
      sq_pop(vm_, 2);
    }
    sq_pop(vm_, 1);
    return text;
  }

  Sqrat::Table effectTable_;
  // Kind 6 enters while the bridge runs.
  Torvan::AnimationKinds animationKinds_;
  std::unique_ptr<Torvan::EffectAPI> api_;
  vemra::testing::TempFolder folder_;
  Brel::PackageSet packages_;

 private:
  bool packageAdded_ = false;
  Ov::EftTaskFactory savedDrawn_ = nullptr;
  Ov::EftTaskFactory savedEmitter_ = nullptr;
};

}  // namespace bridge_test
