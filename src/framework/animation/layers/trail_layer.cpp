#include "framework/animation/layers/trail_layer.h"

#include "render/mesh/object_pool.h"

#include <algorithm>

namespace Torvan {

namespace {

constexpr int kFrameValues = 4;

std::uint32_t Truncated(float value) {
  return value >= 1 ? std::uint32_t(std::min(value, float(Brel::Trail::kMaxPoints))) : 0u;
}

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

ILayerTask* TrailLayer::CreateTask(const Brel::MATRIX*) { return Brel::ObjectPool<LayerTask>::New(*this); }

ILayerTask* TrailLayer::CreateDynamicTask(const Brel::MATRIX* world, DynamicLayerAttachment* attachment) {
  if (!attachment) return CreateTask(world);
  return Brel::ObjectPool<DynamicLayerTask>::New(*this, *attachment);
}

TrailLayer::LayerTask::LayerTask(const TrailLayer& layer) : layer_(&layer) {
  const Frame* first = layer.FrameAt(0);
  if (!first) {
    color_[3] = 0;
    return;
  }
  trail_.SetTextureUV(first->texture, first->u, first->v, first->w, first->h);
  trail_.SetBlend(layer.blend_);
  trail_.SetHalfWidth(float(layer.width_) * 0.5f);
  trail_.SetLength(layer.length_);
  color_ = first->color;
  shown_ = 0;
}

void TrailLayer::LayerTask::Release() { Brel::ObjectPool<LayerTask>::Delete(this); }

void TrailLayer::LayerTask::SetFrame(std::uint32_t keyFrame, std::uint32_t) {
  const Frame* frame = layer_->FrameAt(keyFrame);
  visible_ = frame != nullptr;
  if (!frame || std::int64_t(keyFrame) == shown_) return;
  trail_.SetTextureUV(frame->texture, frame->u, frame->v, frame->w, frame->h);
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

TrailLayer::DynamicLayerTask::DynamicLayerTask(const TrailLayer& layer, DynamicLayerAttachment& attachment)
    : LayerTask(layer), attachment_(&attachment) {
  const Frame* first = layer.FrameAt(0);
  if (!first) return;
  attachment.u = first->u, attachment.v = first->v, attachment.w = first->w, attachment.h = first->h;
  attachment.extras[0] = layer.width_;
  attachment.extras[1] = layer.length_;
}

void TrailLayer::DynamicLayerTask::Release() { Brel::ObjectPool<DynamicLayerTask>::Delete(this); }

void TrailLayer::DynamicLayerTask::SetFrame(std::uint32_t keyFrame, std::uint32_t) {
  const Frame* frame = layer_->FrameAt(keyFrame);
  visible_ = frame != nullptr;
  if (!frame) return;
  if (std::int64_t(keyFrame) != shown_) {
    color_ = frame->color;
    shown_ = keyFrame;
  }
  const DynamicLayerAttachment& a = *attachment_;
  trail_.SetTextureUV(frame->texture, int(a.u), int(a.v), int(a.w), int(a.h));
}

void TrailLayer::DynamicLayerTask::SetWorldTransform(const Brel::MATRIX* world) {
  const DynamicLayerAttachment& a = *attachment_;
  trail_.SetHalfWidth(float(Truncated(a.extras[0])) * 0.5f);
  trail_.SetLength(Truncated(a.extras[1]));
  AddPoint(*world);
}

}  // namespace Torvan
