#pragma once

// Ov::sPrim, the queue of debug primitives: an add copies the caller's record, keeps the copy and
// registers its `draw` through the graphics draw hook in one of four passes. Adds may come from any
// thread (emission shapes draw themselves from scheduler jobs) and take the singleton's lock.
//
// A primitive lives for one frame: endFrame frees every primitive queued so far, and the host calls it
// once the list the hook filled has been drawn (DrainDebugDrawing in debug_drain.h does both). One lives
// while the engine's graphics does, published for Instance().

#include "effects/runtime/core/object.h"
#include "effects/runtime/debug/prim.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ov {

class sPrim : public Singleton {
 public:
  sPrim();
  ~sPrim() override;
  sPrim(const sPrim&) = delete;
  sPrim& operator=(const sPrim&) = delete;

  // The live queue, or null.
  static sPrim* Instance();

  // Order 1 for the rectangle, 0 for the others; the camera mask of the default layer.
  void add2Rect(const cPrim2Rect& record);
  void addLine(const cPrimLine& record);
  void addCircleWay(const cPrimCircleWay& record);
  void addCylinder(const cPrimCylinder& record);
  void addPivot(const cPrimPivot& record);
  // A camera mask of 0 stands for the default layer's.
  void addCircle(const cPrimCircle& record, std::uint32_t order, std::uint32_t cameraMask);
  void addCapsule(const cPrimCapsule& record, std::uint32_t order, std::uint32_t cameraMask);

  // Frees every primitive queued so far. The draw list they were registered in must have been drawn or
  // emptied first: it holds their addresses.
  void endFrame();

  std::vector<std::unique_ptr<iPrim>> prims;
  std::uint8_t rectPass = 0;
  std::uint8_t opaquePass = 0;
  std::uint8_t blendPass = 0;
  std::uint8_t overlayPass = 0;

 private:
  void queue(std::unique_ptr<iPrim> prim, std::uint8_t pass, std::uint32_t order, std::uint32_t cameraMask);
  template <class Record>
  void queueCopy(const Record& record, std::uint32_t order, std::uint32_t cameraMask);
};

}  // namespace Ov
