#include "effects/kinds/screen/screen_kinds.h"

#include <cstring>
#include <mutex>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/screen/eft_blur.h"
#include "effects/kinds/screen/eft_fx_line.h"
#include "effects/kinds/screen/eft_ripple.h"
#include "effects/kinds/screen/screen_programs.h"
#include "effects/runtime/graphics/screen_picture.h"

namespace Ov {
namespace {

// The common header's changes and the kind part, over the common defaults already in the entry.
template <class Part>
void SetDefaults(cEftKindInfo& info, void (*header)(cEftParam&)) {
  cEftParam common;
  std::memcpy(&common, info.defaults.data(), sizeof common);
  header(common);
  std::memcpy(info.defaults.data(), &common, sizeof common);
  const Part part;
  std::memcpy(info.defaults.data() + Part::kOffset, &part, sizeof part);
}

// The ring's vertex count sizes its index list and divides its angle step.
void CheckRipple(cEftParam& block) {
  ClampBlockField<std::uint8_t>(block, "ringVertices", KindPart<cEftRipplePart>(block).ringVertices,
                                cEftRipplePart::kMinRing, cEftRipplePart::kMaxRing);
}

void EnterRipple() {
  cEftKindInfo& info = EffectKindEntry(kEftRipple);
  info.factory = &MakeEftTask<tEftRipple>;
  SetDefaults<cEftRipplePart>(info, [](cEftParam& block) {
    block.fadeIn = 0;
    block.keep = 60;
    block.fadeOut = 0;
    block.blendMode = 2;
    block.slots[0].textureId = kScreenTextureRS;
  });
  info.checks.push_back(&CheckRipple);
  info.sharedBuffers = &RippleSharedBuffers;
}

void EnterBlur() {
  cEftKindInfo& info = EffectKindEntry(kEftBlur);
  info.factory = &MakeEftTask<tEftBlur>;
  SetDefaults<cEftBlurPart>(info, [](cEftParam& block) {
    block.blendMode = 2;
    block.slots[0].textureId = kScreenTextureFB;
  });
}

void EnterFxLine() {
  cEftKindInfo& info = EffectKindEntry(kEftFxLine);
  info.factory = &MakeEftTask<tEftFxLine>;
  info.sharedBuffers = &FxLineSharedBuffers;
  SetDefaults<cEftFxLinePart>(info, [](cEftParam& block) {
    block.blendMode = 0;
    block.offset = Vec3(0.5f, 0.5f, 0.0f);
  });
}

}  // namespace

void RegisterScreenKinds() {
  RegisterEffectKinds();
  static std::once_flag entered;
  std::call_once(entered, [] {
    EnterRipple();
    EnterBlur();
    EnterFxLine();
  });
}

}  // namespace Ov
