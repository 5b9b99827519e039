#pragma once

// The GL slot fixture for animation drawn on llvmpipe: the engine's layer kinds and texture holder
// registered, a temporary working folder for set files, and leak checks off for the test's length.

#include "support/render/gl_slot_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "framework/animation/layers/layer_kind_entries.h"
#include "support/temp_folder.h"

namespace animation_test {

class GlAnimationTest : public render_test::GlSlotTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();  // llvmpipe keeps a few blocks its frames cannot be unwound through
#endif
    GlSlotTest::SetUp();
    if (HasFatalFailure()) return;
    Torvan::RegisterLayerKinds(kinds_);
    Torvan::RegisterResourceHolders(kinds_);
  }
  void TearDown() override {
    GlSlotTest::TearDown();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }

  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
};

}  // namespace animation_test
