#pragma once

// One place an emitter emits for: the emitter's own group has one, and every group that shares the
// emitter adds one. It keeps its own matrix, start delay, age and emission clock.

#include <atomic>
#include <cstdint>

#include "effects/runtime/math/matrix.h"

namespace Ov {

class cEftGroup;
class tEftEmitBase;

class cEftInsBase {
 public:
  enum Phase : std::uint8_t { kWaiting = 0, kEmitting = 2, kStopping = 3 };

  cEftInsBase(tEftEmitBase* owner, cEftGroup* target);
  // Leaves the group it serves unless that is the emitter's own.
  virtual ~cEftInsBase();
  cEftInsBase(const cEftInsBase&) = delete;
  cEftInsBase& operator=(const cEftInsBase&) = delete;

  virtual void updateMatrix();
  // While the group's attachment has a parent.
  virtual bool followsParent() const;

  // The per-frame step: whether the instance still emits or may emit.
  bool step();
  // Emits when the clock falls due.
  void emissionStep();

  tEftEmitBase* emitter;
  cEftGroup* group;
  Matrix matrix = Matrix::Identity();
  std::uint8_t matrixReady = 0;
  std::uint8_t phase = kWaiting;
  float delayLeft;
  float age = 0.0f;
  float emitClock = 0.0f;
  std::uint8_t interval;
  std::atomic<std::int32_t> liveCount{0};
};

}  // namespace Ov
