#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/screen/eft_fx_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/screen/screen_draw.h"
#include "effects/kinds/screen/screen_programs.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/graphics/scoped_map_cb.h"
#include "effects/runtime/math/screen_projection.h"

namespace Ov {
namespace {

constexpr float kMinDelta = 0.00001f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kWideScreen = 1.7777778f;
constexpr std::uint32_t kLineList = 1;
constexpr std::uint32_t kTriangleList = 2;

float ReferenceHeight() {
  const sGraphics* graphics = sGraphics::Instance();
  return graphics ? float(graphics->referenceHeight) : 720.0f;
}

}  // namespace

tEftFxLine::tEftFxLine(const cEftParam& block, cEftGroup* owner)
    : tEftBase(block, owner), part(KindPart<cEftFxLinePart>(block)), angle(part.rotation * kDegToRad) {
  const std::vector<VertexPositionColor> lines = BuildLines(
      part, ShiftedColor(*this, part.innerColor), ShiftedColor(*this, part.outerColor), ReferenceHeight());
  vertexCount = std::uint32_t(lines.size());
  const sEffect* effect = sEffect::Instance();
  if (lines.empty() || effect == nullptr || effect->graphics() == nullptr) return;
  vertexBuffer = Halvex::CreateImmutableBuffer(Halvex::kBindVertex, lines.data(),
                                               std::uint32_t(lines.size() * sizeof(VertexPositionColor)));
}

tEftFxLine::~tEftFxLine() { vertexBuffer.reset(); }

std::uint32_t tEftFxLine::LineCount(float density) {
  const float wanted = density * 100.0f;
  if (!(wanted >= 1.0f)) return 1;  // NaN too
  return wanted >= float(kMaxLines) ? kMaxLines : std::uint32_t(wanted);
}

std::vector<VertexPositionColor> tEftFxLine::BuildLines(const cEftFxLinePart& part, Color inner, Color outer,
                                                        float referenceHeight) {
  std::vector<VertexPositionColor> out;
  const std::uint32_t n = LineCount(part.density);
  const float width = std::trunc(referenceHeight * kWideScreen);
  const VertexColor innerColor(inner);
  const VertexColor outerColor(outer);
  switch (part.form()) {
    case cEftFxLinePart::kFocusWedges: {
      const float reach = std::sqrt(width * width + referenceHeight * referenceHeight);
      out.reserve(3u * n);
      for (std::uint32_t i = 0; i < n; ++i) {
        const float d = RandomFloat(0.0f, kTwoPi);
        const float h = RandomFloat(part.halfAngleMin, part.halfAngleMax) * kDegToRad;
        const float r = RandomFloat(part.innerRadiusMin, part.innerRadiusMax);
        out.push_back({{r * std::sin(d), r * std::cos(d), 0.0f}, innerColor});
        out.push_back({{reach * std::sin(d - h), reach * std::cos(d - h), 0.0f}, outerColor});
        out.push_back({{reach * std::sin(d + h), reach * std::cos(d + h), 0.0f}, outerColor});
      }
      break;
    }
    case cEftFxLinePart::kSpeedLines:
      out.reserve(2u * n);
      for (std::uint32_t i = 0; i < n; ++i) {
        const float f = float(i) / float(n);
        out.push_back({{-width, 0.0f, f}, innerColor});
        out.push_back({{width, 0.0f, f}, outerColor});
      }
      break;
    default: break;  // forms 2 and 3 have no lines
  }
  return out;
}

void tEftFxLine::update() {
  tEftBase::update();
  if (getDelta() < kMinDelta || (frameFlags & kPaused) || phase == kWaiting) return;
  if (part.form() == cEftFxLinePart::kFocusWedges) angle = RandomFloat(-kPi, kPi);
  updateFade();
}

Matrix tEftFxLine::lineTransform() const {
  const cScreenExtent screen = ScreenExtent();
  const float scale = screen.height / ReferenceHeight();
  Matrix m = Matrix(Brel::MatrixRotationZ(angle)) * Matrix(Brel::MatrixScaling(scale, scale, scale));
  Vec3 center;
  if (part.kindFlags & cEftFxLinePart::kProjectedCenter) {
    const sCamera* cameras = sCamera::Instance();
    const tCamera* camera = cameras ? cameras->currentCamera : nullptr;
    const Vec3 a = group ? group->attachment.getPosition() : Vec3();
    if (camera != nullptr) {
      const Vec3 p = ProjectToScreen(a, camera->viewport.width, camera->viewport.height, camera->projection,
                                     camera->view);
      center = {std::clamp(p.x, 0.0f, screen.width), std::clamp(p.y, 0.0f, screen.height), 0.0f};
    }
  } else {
    const Vec3 a = group ? group->attachment.getPosition() : Vec3();
    center = {std::clamp(param.offset.x + a.x, 0.0f, 1.0f) * screen.width,
              std::clamp(param.offset.y + a.y, 0.0f, 1.0f) * screen.height, 0.0f};
  }
  m.setTranslation(center);
  return m;
}

void tEftFxLine::render() {
  const cTaskDrawTiming timing(*this);
  sEffect* effect = sEffect::Instance();
  sGraphics* graphics = sGraphics::Instance();
  const std::uint8_t form = part.form();
  if (effect == nullptr || graphics == nullptr || !vertexBuffer || form > cEftFxLinePart::kSpeedLines) return;
  const Halvex::CShader* shader =
      effect->shaders[form == cEftFxLinePart::kSpeedLines ? kSpeedLineShaderSlot : kFocusLineShaderSlot]
          .get();
  if (shader == nullptr) return;
  graphics->useShader(shader, param.blendMode);
  {
    cScopedMapCB<cbFxLine> constants(effect->constantBuffers[kFxLineConstantSlot].get());
    sCamera* cameras = sCamera::Instance();
    const Matrix screen = cameras != nullptr ? cameras->getViewProj(true) : Matrix::Identity();
    const Matrix transform = lineTransform();
    std::memcpy(constants->mWvpXf, screen.m, sizeof constants->mWvpXf);
    std::memcpy(constants->mWorldMatrix, transform.m, sizeof constants->mWorldMatrix);
    constants->mIntensity[0] = param.intensityR;
    constants->mIntensity[1] = param.intensityG;
    constants->mIntensity[2] = param.intensityB;
    constants->mAlpha = fade;
    constants->mContrast = param.contrast;
    constants->mScreenHeight = ScreenExtent().height;
    constants->mSpace = part.innerRadiusMin / ReferenceHeight();
    constants->mRandomSeed = frames;
  }
  BindStaticVB(graphics->resources(), *vertexBuffer);
  graphics->drawVertices(vertexCount, form == cEftFxLinePart::kSpeedLines ? kLineList : kTriangleList);
}

}  // namespace Ov
