#include "effects/runtime/debug/prim_queue.h"

#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

namespace {

sPrim* gPrim = nullptr;

std::uint32_t DefaultLayerMask() {
  const sCamera* cameras = sCamera::Instance();
  return 1u << (cameras != nullptr ? cameras->defaultLayer & 31u : 0u);
}

}  // namespace

sPrim::sPrim() { gPrim = this; }

sPrim::~sPrim() {
  if (gPrim == this) gPrim = nullptr;
}

sPrim* sPrim::Instance() { return gPrim; }

template <class Record>
void sPrim::queueCopy(const Record& record, std::uint32_t order, std::uint32_t cameraMask) {
  auto prim = std::make_unique<Record>(record);
  std::uint8_t pass;
  if (prim->flags & iPrim::kOverlay)
    pass = overlayPass;
  else if (prim->isScreenSpace())
    pass = rectPass;
  else
    pass = prim->isOpaque() ? opaquePass : blendPass;
  queue(std::move(prim), pass, order, cameraMask != 0 ? cameraMask : DefaultLayerMask());
}

void sPrim::queue(std::unique_ptr<iPrim> prim, std::uint8_t pass, std::uint32_t order,
                  std::uint32_t cameraMask) {
  Guard guard(mutex());
  // Nothing would ever draw it.
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr || !graphics->drawHook) return;
  iPrim* queued = prim.get();
  prims.push_back(std::move(prim));
  queued->prepare();
  graphics->drawHook(pass, std::uint16_t(order), cameraMask, static_cast<DrawFunction>(&iPrim::draw), queued);
}

void sPrim::add2Rect(const cPrim2Rect& record) { queueCopy(record, 1, 0); }
void sPrim::addLine(const cPrimLine& record) { queueCopy(record, 0, 0); }
void sPrim::addCircleWay(const cPrimCircleWay& record) { queueCopy(record, 0, 0); }
void sPrim::addCylinder(const cPrimCylinder& record) { queueCopy(record, 0, 0); }
void sPrim::addPivot(const cPrimPivot& record) { queueCopy(record, 0, 0); }
void sPrim::addCircle(const cPrimCircle& record, std::uint32_t order, std::uint32_t cameraMask) {
  queueCopy(record, order, cameraMask);
}
void sPrim::addCapsule(const cPrimCapsule& record, std::uint32_t order, std::uint32_t cameraMask) {
  queueCopy(record, order, cameraMask);
}

void sPrim::endFrame() {
  std::vector<std::unique_ptr<iPrim>> drawn;
  {
    Guard guard(mutex());
    drawn.swap(prims);
  }
}

}  // namespace Ov
