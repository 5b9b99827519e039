#pragma once

// Torvan::TPrimitiveLayer<T>: a layer that shows one frame primitive T per key frame of its take, and
// the two task families that play it: PrimitiveLayerTask draws the layer's own frame primitives;
// dynamic tasks copy the frame into a primitive of their own whose geometry follows a
// DynamicLayerAttachment.
//
// PrimitiveLayerKind<Layer, T> gives a concrete kind (Layer derives from it) its record reader, its
// dynamic task and its pools. A kind supplies, as statics of Layer:
//   kValueCount      i16 values of a frame record after the texture index
//   kGeometryFloats  how many of them are geometry (kept in source records, seeded into attachments)
//   kSegmentsAt      the value that is the segment count, or -1
//   kSamplerOffset   added to the record's sampler index
//   Shape(T&, texture, geometry, segments)  texture and geometry of a frame
//   Reshape(T&, geometry)                   geometry only, the texture kept
// and may shadow the hooks ReadMode, FinishFrame, Follow and PaintVertices below.
//
// Layers, tasks and source records come from Brel::ObjectPool (one pool per class), which a job-thread
// load and the game thread may use at once.

#include "framework/animation/layers/dynamic_layer_attachment.h"
#include "framework/animation/layers/layer_drawing.h"
#include "framework/animation/layers/layer_interfaces.h"
#include "render/mesh/object_pool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Torvan {

// A frame's texture and geometry as its record gave them: kept (record flag bit 0) only to seed the
// attachment of dynamic tasks.
struct LayerSourceRecord {
  std::shared_ptr<Brel::D3D11Texture> texture;
  std::array<float, DynamicLayerAttachment::kGeometryFloats> geometry{};
};

template <class T>
struct LayerFrame {
  T primitive;
  Brel::Color4 color{1, 1, 1, 1};  // alpha 0: the frame shows nothing
  int segments = 1;
  LayerSourceRecord* source = nullptr;  // owned by the layer, from its kind's pool
};

template <class T>
class TPrimitiveLayer : public ILayer {
 public:
  using Frame = LayerFrame<T>;
  class PrimitiveLayerTask;
  class DynamicLayerTaskBase;

  ILayerTask* CreateTask(const Brel::MATRIX* world) override;

  std::size_t FrameCount() const { return frames_.size(); }
  // Null past the frames: a task on such a frame shows nothing.
  Frame* FrameAt(std::uint32_t index) { return index < frames_.size() ? &frames_[index] : nullptr; }
  int SamplerIndex() const { return samplerIndex_; }

 protected:
  std::vector<Frame> frames_;
  int samplerIndex_ = kNoLayerSampler;
};

// Aligned to 32 bytes, so a pooled task (88 bytes in a 96-byte chunk) always lies in two cache lines
// rather than three a quarter of the time: updates and draws walk thousands of them.
template <class T>
class alignas(32) TPrimitiveLayer<T>::PrimitiveLayerTask final : public ILayerTask {
 public:
  PrimitiveLayerTask(TPrimitiveLayer& layer, const Brel::MATRIX& world)
      : layer_(&layer), frame_(layer.FrameAt(0)), world_(world) {}

  void Release() override { Brel::ObjectPool<PrimitiveLayerTask>::Delete(this); }
  void SetFrame(std::uint32_t keyFrame, std::uint32_t) override { frame_ = layer_->FrameAt(keyFrame); }
  void SetWorldTransform(const Brel::MATRIX* world) override { world_ = *world; }
  void Render(const Brel::VECTOR4* color, std::uint32_t shadingMode) override {
    if (frame_)
      DrawLayerPrimitive(frame_->primitive, frame_->color, layer_->samplerIndex_, world_, *color,
                         shadingMode);
  }
  std::shared_ptr<Brel::D3D11Texture> GetTexture() override {
    return frame_ ? PrimitiveTexture(frame_->primitive) : nullptr;
  }
  Brel::MATRIX* GetLocalMatrix(Brel::MATRIX* out) override {
    *out = frame_ ? *frame_->primitive.GetTransform() : Brel::MatrixIdentity();
    return out;
  }
  ILayerTask* Clone() override { return Brel::ObjectPool<PrimitiveLayerTask>::New(*this); }
  bool FollowsKeyFrameOnly() const override { return true; }

  const Frame* Current() const { return frame_; }

 private:
  // What SetFrame and Render test first shares the cache line of the table pointer; the matrix is read
  // only by the draw itself.
  TPrimitiveLayer* layer_;
  Frame* frame_;
  Brel::MATRIX world_;
};

template <class T>
ILayerTask* TPrimitiveLayer<T>::CreateTask(const Brel::MATRIX* world) {
  return Brel::ObjectPool<PrimitiveLayerTask>::New(*this, *world);
}

// Dynamic tasks draw their own primitive; GetLocalMatrix and Clone stay the ILayerTask defaults, so
// copies of a controller's tasks leave them out. An update that stays in the frame notes the
// attachment's geometry and vertex colours, and the primitive takes them at the next Render, Own or
// SetFrame: controllers are all updated before any is drawn, and the vertices written just before the
// draw copies them are still in the nearest cache.
template <class T>
class TPrimitiveLayer<T>::DynamicLayerTaskBase : public ILayerTask {
 public:
  void SetWorldTransform(const Brel::MATRIX* world) override { world_ = *world; }
  void Render(const Brel::VECTOR4* color, std::uint32_t shadingMode) override {
    Settle();
    if (visible_ && PrimitiveTexture(own_))
      DrawLayerPrimitive(own_, color_, layer_->samplerIndex_, world_, *color, shadingMode);
  }
  std::shared_ptr<Brel::D3D11Texture> GetTexture() override { return PrimitiveTexture(own_); }

  // The primitive as the last SetFrame left it. Its vertex colours are painted only when the
  // attachment's differ from those last painted.
  T& Own() {
    Settle();
    return own_;
  }
  const Brel::Color4& OwnColor() const { return color_; }

 protected:
  DynamicLayerTaskBase(TPrimitiveLayer& layer, const Brel::MATRIX& world, DynamicLayerAttachment& attachment)
      : layer_(&layer), attachment_(&attachment), world_(world) {}

  void Settle() {
    if (waiting_) TakeWaiting();
  }
  // Gives the primitive the noted geometry and colours.
  virtual void TakeWaiting() = 0;

  // What SetFrame reads and writes comes first, in one run; the draw reads the rest.
  TPrimitiveLayer* layer_;
  DynamicLayerAttachment* attachment_;
  std::int64_t last_ = -1;  // the frame last taken over
  // Noted by the last SetFrame for the primitive, while `waiting_`.
  float waitingGeometry_[DynamicLayerAttachment::kGeometryFloats] = {};
  std::uint32_t waitingColor0_ = 0, waitingColor1_ = 0;
  // The vertex colours the primitive has, while `painted_`.
  std::uint32_t paintedColor0_ = 0, paintedColor1_ = 0;
  bool visible_ = true;  // false on a frame index past the layer's frames
  bool waiting_ = false;
  bool painted_ = false;
  Brel::MATRIX world_;
  T own_;
  Brel::Color4 color_{1, 1, 1, 1};
};

// The concrete side of a primitive layer kind (see the top of this file).
template <class Layer, class T>
class PrimitiveLayerKind : public TPrimitiveLayer<T> {
 public:
  using Frame = LayerFrame<T>;
  class DynamicLayerTask;

  ~PrimitiveLayerKind() override {
    for (Frame& frame : this->frames_) SourcePool::Delete(static_cast<SourceRecord*>(frame.source));
  }
  void Release() override { Brel::ObjectPool<Layer>::Delete(static_cast<Layer*>(this)); }
  bool Read(Brel::FileBytes& body, const LayerLoadContext& context) override;
  ILayerTask* CreateDynamicTask(const Brel::MATRIX* world, DynamicLayerAttachment* attachment) override;

  // Building from code rather than from a record: entry `index` of the sampler table (any other value
  // binds nothing), then frames appended one by one, each made as Read makes a record's. `geometry`
  // holds kGeometryFloats values; `keepSource` keeps them with the texture for dynamic tasks.
  void SetSampler(int index) { this->samplerIndex_ = LayerSamplerIndex(index); }
  void ReserveFrames(std::size_t count) { this->frames_.reserve(count); }
  void AppendFrame(const std::shared_ptr<Brel::D3D11Texture>& texture, const float* geometry, int segments,
                   const Brel::MATRIX& transform, int blend, const Brel::Color4& color, bool keepSource) {
    FillFrame(this->frames_.emplace_back(), texture, geometry, segments, transform, blend, color, keepSource);
  }

 public:
  // Hooks a kind may shadow: the record's third byte, a frame after its transform and blend, the new
  // geometry of a dynamic task's primitive (Reshape, unless the layer knows a quicker way to the same
  // result), and the vertex colours of that primitive (colour 0 and colour 1 of the attachment).
  void ReadMode(std::uint8_t, const LayerLoadContext&) {}
  void FinishFrame(T&) {}
  void Follow(T& primitive, const float* geometry) const { Layer::Reshape(primitive, geometry); }
  static void PaintVertices(T&, std::uint32_t, std::uint32_t) {}

 private:
  // Each kind's source records have a pool of their own.
  struct SourceRecord : LayerSourceRecord {};
  using SourcePool = Brel::ObjectPool<SourceRecord>;

  void FillFrame(Frame& frame, const std::shared_ptr<Brel::D3D11Texture>& texture, const float* geometry,
                 int segments, const Brel::MATRIX& transform, int blend, const Brel::Color4& color,
                 bool keepSource);
};

template <class Layer, class T>
class PrimitiveLayerKind<Layer, T>::DynamicLayerTask final : public TPrimitiveLayer<T>::DynamicLayerTaskBase {
  using Base = typename TPrimitiveLayer<T>::DynamicLayerTaskBase;

 public:
  DynamicLayerTask(TPrimitiveLayer<T>& layer, const Brel::MATRIX& world, DynamicLayerAttachment& attachment)
      : Base(layer, world, attachment) {}

  void Release() override { Brel::ObjectPool<DynamicLayerTask>::Delete(this); }

  // A new frame takes over texture, blend, transform and colour with the attachment's geometry; the
  // same frame again only follows the attachment's geometry and colours.
  void SetFrame(std::uint32_t keyFrame, std::uint32_t) override {
    this->Settle();
    Frame* frame = this->layer_->FrameAt(keyFrame);
    this->visible_ = frame != nullptr;
    if (!frame) {
      this->last_ = -1;
      return;
    }
    const DynamicLayerAttachment& attachment = *this->attachment_;
    if (std::int64_t(keyFrame) == this->last_) {
      for (std::size_t i = 0; i < DynamicLayerAttachment::kGeometryFloats; ++i)
        this->waitingGeometry_[i] = attachment.Geometry(i);
      this->waitingColor0_ = attachment.color0;
      this->waitingColor1_ = attachment.color1;
      this->waiting_ = true;
      return;
    }
    float geometry[DynamicLayerAttachment::kGeometryFloats];
    for (std::size_t i = 0; i < DynamicLayerAttachment::kGeometryFloats; ++i)
      geometry[i] = attachment.Geometry(i);
    Layer::Shape(this->own_, PrimitiveTexture(frame->primitive), geometry, frame->segments);
    this->own_.SetBlend(frame->primitive.GetBlend());
    this->own_.SetTransform(*frame->primitive.GetTransform());
    this->color_ = frame->color;
    this->last_ = keyFrame;
    // Shape may have painted the vertices afresh.
    Paint(attachment.color0, attachment.color1);
  }

 private:
  void TakeWaiting() override {
    this->waiting_ = false;
    // The task was made by its layer, a Layer.
    static_cast<const Layer&>(*this->layer_).Follow(this->own_, this->waitingGeometry_);
    // Reshaping keeps the vertex colours.
    if (!this->painted_ || this->waitingColor0_ != this->paintedColor0_ ||
        this->waitingColor1_ != this->paintedColor1_)
      Paint(this->waitingColor0_, this->waitingColor1_);
  }
  void Paint(std::uint32_t color0, std::uint32_t color1) {
    Layer::PaintVertices(this->own_, color0, color1);
    this->paintedColor0_ = color0;
    this->paintedColor1_ = color1;
    this->painted_ = true;
  }
};

template <class Layer, class T>
bool PrimitiveLayerKind<Layer, T>::Read(Brel::FileBytes& body, const LayerLoadContext& context) {
  const std::uint8_t blend = body.U8(), sampler = body.U8(), mode = body.U8(), flags = body.U8();
  const std::uint16_t count = body.U16();
  // A body too short for its frames fails the load before anything is made for them.
  if (!body.Ok() || !body.Fits(count, LayerFrameRecordBytes(true, Layer::kValueCount))) return false;
  Layer& self = static_cast<Layer&>(*this);
  this->samplerIndex_ = LayerSamplerIndex(int(sampler) + Layer::kSamplerOffset);
  self.ReadMode(mode, context);
  this->frames_.resize(count);
  LayerFrameRecord record;
  for (Frame& frame : this->frames_) {
    if (!ReadLayerFrameRecord(body, context, true, Layer::kValueCount, record)) return false;
    if (record.empty) {
      frame.color[3] = 0;
      continue;
    }
    float geometry[DynamicLayerAttachment::kGeometryFloats] = {};
    for (int i = 0; i < Layer::kGeometryFloats; ++i) geometry[i] = float(record.values[i]);
    const int segments = Layer::kSegmentsAt >= 0 ? record.values[Layer::kSegmentsAt] : 1;
    FillFrame(frame, record.texture, geometry, segments, record.transform, blend, record.color, flags & 1);
  }
  return true;
}

template <class Layer, class T>
void PrimitiveLayerKind<Layer, T>::FillFrame(Frame& frame, const std::shared_ptr<Brel::D3D11Texture>& texture,
                                             const float* geometry, int segments,
                                             const Brel::MATRIX& transform, int blend,
                                             const Brel::Color4& color, bool keepSource) {
  if (keepSource) {
    frame.source = SourcePool::New();
    frame.source->texture = texture;
    std::copy(geometry, geometry + Layer::kGeometryFloats, frame.source->geometry.begin());
  }
  frame.segments = segments;
  Layer::Shape(frame.primitive, texture, geometry, frame.segments);
  frame.primitive.SetTransform(transform);
  frame.primitive.SetBlend(blend);
  static_cast<Layer&>(*this).FinishFrame(frame.primitive);
  frame.color = color;
}

template <class Layer, class T>
ILayerTask* PrimitiveLayerKind<Layer, T>::CreateDynamicTask(const Brel::MATRIX* world,
                                                            DynamicLayerAttachment* attachment) {
  if (!attachment) return this->CreateTask(world);
  auto* task = Brel::ObjectPool<DynamicLayerTask>::New(*this, *world, *attachment);
  const LayerSourceRecord* source = this->frames_.empty() ? nullptr : this->frames_[0].source;
  if (source) {
    for (int i = 0; i < Layer::kGeometryFloats; ++i) attachment->SetGeometry(i, source->geometry[i]);
    task->SetFrame(0, 0);
  }
  return task;
}

}  // namespace Torvan
