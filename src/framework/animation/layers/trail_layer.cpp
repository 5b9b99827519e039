#include "framework/animation/layers/trail_layer.h"

#include "render/mesh/object_pool.h"

#include <algorithm>

namespace Torvan {

namespace {

constexpr int kFrameValues = 4;

std::uint32_t Truncated(float value) {
  return value >= 1 ? std::uint32_t(std::min(value, float(Brel::Trail::kMaxPoints))) : 0u;
}

// Released tasks of one class kept whole, their ribbon's storage with them, for the next task their
// thread makes. Each thread has its own few; those left when it ends go back to the pool.
template <class Task>
class SpareTasks {
 public:
  static Task* Take() {
    std::vector<Task*>& spare = List().tasks;
    if (spare.empty()) return nullptr;
    Task* task = spare.back();
    spare.pop_back();
    return task;
  }
  static void Give(Task* task) {
    std::vector<Task*>& spare = List().tasks;
    if (spare.size() < kMostKept) {
      spare.push_back(task);
      return;
    }
    Brel::ObjectPool<Task>::Delete(task);
  }

 private:
  static constexpr std::size_t kMostKept = 64;

  struct ThreadList {
    ThreadList() { tasks.reserve(kMostKept); }
    ~ThreadList() {
      for (Task* task : tasks) Brel::ObjectPool<Task>::Delete(task);
    }
    std::vector<Task*> tasks;
  };
  static ThreadList& List() {
    thread_local ThreadList list;
    return list;
  }
};

// The layer owns its frames' textures and outlives its tasks (a set outlives the tasks made from it),
// so a ribbon refers to them without sharing ownership: taking a frame's texture costs no reference
// count.
std::shared_ptr<Brel::D3D11Texture> Borrowed(const std::shared_ptr<Brel::D3D11Texture>& texture) {
  return std::shared_ptr<Brel::D3D11Texture>(std::shared_ptr<void>(), texture.get());
}

using SpareLayerTasks = SpareTasks<TrailLayer::LayerTask>;
using SpareDynamicTasks = SpareTasks<TrailLayer::DynamicLayerTask>;

}  // namespace

void TrailLayer::Release() { Brel::ObjectPool<TrailLayer>::Delete(this); }

bool TrailLayer::Read(Brel::FileBytes& body, const LayerLoadContext& context) {
  blend_ = body.U8();
  const std::uint8_t sampler = body.U8();
  body.Skip(2);
  width_ = body.U16();
  length_ = body.U16();
  const std::uint16_t count = body.U16();
  if (!body.Ok() || !body.Fits(count, LayerFrameRecordBytes(false, kFrameValues))) return false;
  samplerIndex_ = LayerSamplerIndex(sampler);
  frames_.resize(count);
  LayerFrameRecord record;
  for (Frame& frame : frames_) {
    if (!ReadLayerFrameRecord(body, context, false, kFrameValues, record)) return false;
    frame.u = record.values[0], frame.v = record.values[1], frame.w = record.values[2],
    frame.h = record.values[3];
    if (record.empty) {
      frame.color[3] = 0;
    } else {
      frame.color = record.color;
      frame.texture = record.texture;
    }
  }
  return true;
}

ILayerTask* TrailLayer::CreateTask(const Brel::MATRIX*) {
  LayerTask* task = SpareLayerTasks::Take();
  if (!task) return Brel::ObjectPool<LayerTask>::New(*this);
  task->Begin(*this);
  return task;
}

ILayerTask* TrailLayer::CreateDynamicTask(const Brel::MATRIX* world, DynamicLayerAttachment* attachment) {
  if (!attachment) return CreateTask(world);
  DynamicLayerTask* task = SpareDynamicTasks::Take();
  if (!task) return Brel::ObjectPool<DynamicLayerTask>::New(*this, *attachment);
  task->Begin(*this, *attachment);
  return task;
}

void TrailLayer::LayerTask::Begin(const TrailLayer& layer) {
  layer_ = &layer;
  trail_.ClearPoints();
  shown_ = -1;
  visible_ = true;
  const Frame* first = layer.FrameAt(0);
  if (!first) {
    trail_.SetTexture(nullptr);
    color_ = {1, 1, 1, 0};
    return;
  }
  trail_.SetTextureUV(Borrowed(first->texture), first->u, first->v, first->w, first->h);
  trail_.SetBlend(layer.blend_);
  trail_.SetHalfWidth(float(layer.width_) * 0.5f);
  trail_.SetLength(layer.length_);
  color_ = first->color;
  shown_ = 0;
}

// A spare task refers to no texture: its layer may go before the task is taken again.
void TrailLayer::LayerTask::Release() {
  trail_.SetTexture(nullptr);
  SpareLayerTasks::Give(this);
}

void TrailLayer::LayerTask::SetFrame(std::uint32_t keyFrame, std::uint32_t) {
  const Frame* frame = layer_->FrameAt(keyFrame);
  visible_ = frame != nullptr;
  if (!frame || std::int64_t(keyFrame) == shown_) return;
  trail_.SetTextureUV(Borrowed(frame->texture), frame->u, frame->v, frame->w, frame->h);
  shown_ = keyFrame;
}

void TrailLayer::LayerTask::AddPoint(const Brel::MATRIX& world) {
  trail_.PushPoint({world.m[3][0], world.m[3][1], world.m[3][2]});
}

void TrailLayer::LayerTask::SetWorldTransform(const Brel::MATRIX* world) { AddPoint(*world); }

void TrailLayer::LayerTask::Render(const Brel::VECTOR4* color, std::uint32_t shadingMode) {
  if (!visible_) return;
  Brel::Color4 drawColor;
  if (BeginLayerDraw(color_, layer_->samplerIndex_, *color, shadingMode, drawColor))
    trail_.Draw(Brel::MatrixIdentity(), drawColor);
}

void TrailLayer::DynamicLayerTask::Begin(const TrailLayer& layer, DynamicLayerAttachment& attachment) {
  LayerTask::Begin(layer);
  attachment_ = &attachment;
  const Frame* first = layer.FrameAt(0);
  if (!first) return;
  attachment.u = first->u, attachment.v = first->v, attachment.w = first->w, attachment.h = first->h;
  attachment.extras[0] = layer.width_;
  attachment.extras[1] = layer.length_;
}

void TrailLayer::DynamicLayerTask::Release() {
  trail_.SetTexture(nullptr);
  SpareDynamicTasks::Give(this);
}

void TrailLayer::DynamicLayerTask::SetFrame(std::uint32_t keyFrame, std::uint32_t) {
  const Frame* frame = layer_->FrameAt(keyFrame);
  visible_ = frame != nullptr;
  if (!frame) return;
  if (std::int64_t(keyFrame) != shown_) {
    color_ = frame->color;
    shown_ = keyFrame;
  }
  const DynamicLayerAttachment& a = *attachment_;
  trail_.SetTextureUV(Borrowed(frame->texture), int(a.u), int(a.v), int(a.w), int(a.h));
}

void TrailLayer::DynamicLayerTask::SetWorldTransform(const Brel::MATRIX* world) {
  const DynamicLayerAttachment& a = *attachment_;
  trail_.SetHalfWidth(float(Truncated(a.extras[0])) * 0.5f);
  trail_.SetLength(Truncated(a.extras[1]));
  AddPoint(*world);
}

}  // namespace Torvan
