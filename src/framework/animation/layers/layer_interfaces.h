#pragma once

// The contracts between a 2D animation set and its players.
//
// A take (IAnimationTake) owns layers (ILayer): one drawable kind across all key frames of the take,
// read from the set file and chosen by a numeric layer kind. A controller makes one task (ILayerTask)
// per layer of its current take: the per-controller drawable that follows key frame, time and world
// transform. Before the takes, a set file carries resource blocks, each read by a holder
// (ILayerResourceHolder) chosen by a numeric holder kind. Files of the older generation keep drawable
// parts directly in key frames (IAnimationLayer).
//
// Layers and tasks come from their kind's pool and go back through Release; their owners never delete
// them. A task keeps a plain pointer to its layer, so a set outlives the tasks made from its layers.

#include "framework/animation/layers/layer_load_context.h"
#include "host/files/file_bytes.h"
#include "host/math/matrix.h"
#include "host/math/vector.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Brel {
class D3D11Texture;
struct Palette;
}  // namespace Brel

namespace Torvan {

struct DynamicLayerAttachment;
class ILayerTask;

class IAnimationTake {
 public:
  virtual std::int32_t GetKind() const = 0;
  virtual ~IAnimationTake() = default;
};

class ILayer {
 public:
  virtual ~ILayer() = default;
  virtual void Release() = 0;
  // Reads the record body: `body` ends where the body ends (the kind byte and size word are consumed).
  // Textures come by index from the load's texture table. False when the body is malformed.
  virtual bool Read(Brel::FileBytes& body, const LayerLoadContext& context) = 0;
  // A task following `attachment`; kinds without a dynamic form give a plain task. Copies the matrix.
  virtual ILayerTask* CreateDynamicTask(const Brel::MATRIX* world, DynamicLayerAttachment* attachment) = 0;
  virtual ILayerTask* CreateTask(const Brel::MATRIX* world) = 0;
};

class ILayerTask {
 public:
  virtual ~ILayerTask() = default;
  virtual void Release() = 0;
  // `time` is the controller's running time in time units (100 a frame), not wrapped by loops.
  virtual void SetFrame(std::uint32_t keyFrame, std::uint32_t time) = 0;
  virtual void SetWorldTransform(const Brel::MATRIX* world) = 0;
  virtual void Render(const Brel::VECTOR4* color, std::uint32_t shadingMode) = 0;
  virtual std::shared_ptr<Brel::D3D11Texture> GetTexture() { return {}; }
  virtual Brel::MATRIX* GetLocalMatrix(Brel::MATRIX* out) {
    *out = Brel::MatrixIdentity();
    return out;
  }
  // Null: the kind cannot be copied (copying controllers leave such a task out).
  virtual ILayerTask* Clone() { return nullptr; }
  // True when SetFrame reads nothing but the key frame, so calling it again with the key frame it last
  // had changes nothing: a controller then calls it only when the key frame changes. Asked once, when
  // the task is made.
  virtual bool FollowsKeyFrameOnly() const { return false; }
};

class ILayerResourceHolder {
 public:
  virtual ~ILayerResourceHolder() = default;
  // Reads one resource block. `folder` is the set file's folder without a trailing separator.
  virtual bool Read(Brel::FileBytes& file, const std::string& folder, Brel::Palette* palette,
                    LayerLoadContext& context) = 0;
};

class IAnimationLayer {
 public:
  virtual ~IAnimationLayer() = default;
  // 0 sprite part, 1 composite sprite part, 3 ring part, 4 cylinder part.
  virtual std::int32_t GetKind() const = 0;
  virtual Brel::VECTOR4* GetColor() = 0;
  virtual void Draw(const Brel::MATRIX* world, const Brel::VECTOR4* color) = 0;
  virtual void Release() = 0;
};

}  // namespace Torvan
