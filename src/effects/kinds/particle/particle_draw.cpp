#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/particle/particle_programs.h"
#include "effects/kinds/particle/particle_vertices.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/draw_timing.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/graphics/scoped_map_cb.h"

namespace Gfx = Brel::D3D11Graphics;

namespace Ov {
namespace {

constexpr std::uint32_t kIndicesPerParticle[4] = {1, 2, 3, 6};
constexpr std::uint32_t kPrimitiveKindOf[4] = {0, 1, 2, 2};

std::vector<std::uint16_t> ParticleIndices(std::uint8_t primType) {
  const std::uint32_t particles = cEftParticleParam::kMaxPool;
  std::vector<std::uint16_t> indices;
  indices.reserve(particles * kIndicesPerParticle[primType]);
  for (std::uint32_t j = 0; j < particles; ++j) {
    if (primType < kPtclQuad) {
      for (std::uint32_t k = 0; k <= primType; ++k) indices.push_back(std::uint16_t(j * (primType + 1) + k));
    } else {
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(std::uint16_t(4 * j + k));
    }
  }
  return indices;
}

ParticleUvs UvsOf(tEftParticle::DrawPath path) {
  switch (path) {
    case tEftParticle::DrawPath::kTextured: return ParticleUvs::kSlot0;
    case tEftParticle::DrawPath::kMasked: return ParticleUvs::kMaskSlots;
    case tEftParticle::DrawPath::kCellBlend: return ParticleUvs::kCells;
    case tEftParticle::DrawPath::kUntextured: break;
  }
  return ParticleUvs::kNone;
}

bool SameView(const cParticleView& a, const cParticleView& b) {
  return std::memcmp(a.cameraWorld.m, b.cameraWorld.m, sizeof a.cameraWorld.m) == 0 &&
         std::memcmp(&a.viewDir, &b.viewDir, sizeof a.viewDir) == 0 && a.hueShift == b.hueShift &&
         a.local == b.local;
}

}  // namespace

void ParticleIndexBuffers(sEffect& effect, bool release) {
  for (std::uint8_t type = 0; type < 4; ++type) {
    if (release) {
      effect.particleIndices[type].reset();
      continue;
    }
    const std::vector<std::uint16_t> indices = ParticleIndices(type);
    effect.particleIndices[type] =
        Halvex::CreateImmutableBuffer(Halvex::kBindIndex, indices.data(), std::uint32_t(indices.size() * 2));
  }
}

tEftParticle::DrawPath tEftParticle::choosePath() const {
  const cEftParam& p = *getParam();
  if (p.slots[1].textureId != 0 || p.slots[2].textureId != 0) return DrawPath::kMasked;
  if (p.slots[0].textureId == 0) return DrawPath::kUntextured;
  if (p.slots[0].animMode != 0 && p.slots[0].unused34 != 0) return DrawPath::kCellBlend;
  return DrawPath::kTextured;
}

std::uint32_t tEftParticle::collectDrawn() {
  releaseRecords();
  drawn.collect(live, kPrimsPerJob, ParticlesMaySpin(particleParam), UvsOf(choosePath()));
  return drawn.count();
}

std::uint32_t tEftParticle::drawnForDraw() {
  if (!drawnFresh_) return collectDrawn();
  // The writers' other paths read the records.
  if (!drawsFromPicked()) syncRecords();
  return drawn.count();
}

// Runs in the particle jobs, while the range's records are in this core's cache: what the draw reads
// of them is taken now, so that it need not fetch them again.
void tEftParticle::keptRange(std::uint32_t job, cEftPrimBase* const* prims, std::uint32_t kept) {
  const ParticleUvs uvs = UvsOf(choosePath());
  if (!stepPicks_.picks)
    drawn.pick(job, prims, kept, ParticlesMaySpin(particleParam), uvs);
  else
    drawn.capture(job, uvs, stepPicks_.window);
}

// A job of some particles within one range of `drawn` (queueVertices), from `first` = range x
// range size + place in the range.
void tEftParticle::WriteRun(void* object, ItemRange items) {
  auto* self = static_cast<tEftParticle*>(object);
  const cParticleDraw& draw = self->drawState;
  const cDrawnList& list = self->drawn;
  const std::uint32_t range = items.first / list.rangeSize(), within = items.first % list.rangeSize();
  const cParticleWriter& writer = *draw.writer;
  const std::uint32_t perParticle = ParticleVertexCount(self->particleParam.primType());
  const std::size_t slot = std::size_t(list.rangeFirst(range)) + within;
  cDrawnUvs uvs = list.rangeUvs(range);
  uvs.data += std::size_t(within) * uvs.step;
  writer.write(list.range(range) + within, items.count, draw.vertices + slot * perParticle * draw.stride,
               list.rangeSpins(range), uvs);
}

void tEftParticle::queueVertices(std::uint8_t* vertices, std::uint32_t stride, DrawPath path) {
  drawState.vertices = vertices;
  drawState.stride = stride;
  drawState.path = path;
  drawState.writer.emplace(particleParam, drawState.view, UvsOf(path), stride);
  sTask* scheduler = sTask::Instance();
  const std::uint32_t size = drawn.rangeSize();
  // Jobs that run one after the other on this thread gain nothing from short pieces: one a range saves
  // each piece's setting up of the writer.
  const std::uint32_t perJob = scheduler && !scheduler->singleThread() ? kParticlesPerWriteJob : size;
  for (std::uint32_t range = 0; range < drawn.ranges(); ++range) {
    const std::uint32_t count = drawn.rangeCount(range);
    for (std::uint32_t first = 0; first < count; first += perJob) {
      const ItemRange items{range * size + first, std::min(perJob, count - first)};
      if (scheduler) {
        scheduler->addJob(this, &WriteRun, items.first, items.count);
      } else {
        WriteRun(this, items);
      }
    }
  }
}

void tEftParticle::WriteQueuedVertices(std::uint8_t layer) {
  sTask* scheduler = sTask::Instance();
  // Shared with the calling thread, not left to the workers while it sleeps: with one worker the frame
  // waited for it to write every vertex alone, and on four threads the shared batch ends the frame a
  // quarter sooner for no more of the calling thread's time.
  if (scheduler) scheduler->runJobs(layer < sTask::kLayerCount && !scheduler->layerInfo(layer).parallel);
}

void tEftParticle::writeVertices(std::uint8_t* vertices, std::uint32_t stride, DrawPath path) {
  queueVertices(vertices, stride, path);
  WriteQueuedVertices(layer);
}

void tEftParticle::gatherDrawRun(DrawPath path, std::vector<tEftParticle*>& run) const {
  if (!group || (path != DrawPath::kUntextured && path != DrawPath::kTextured)) return;
  const std::lock_guard<std::mutex> lock(group->mutex);
  const std::vector<tEftBase*>& tasks = group->tasks;
  auto at = std::find(tasks.begin(), tasks.end(), this);
  if (at == tasks.end()) return;
  for (++at; at != tasks.end(); ++at) {
    tEftBase* task = *at;
    if (task == this || task->getKind() != kEftParticle || task->layer != layer || task->drawPass != drawPass)
      continue;
    auto* other = static_cast<tEftParticle*>(task);
    // What its own draw would not take as it is (it would collect or hand records back first), or has
    // already, is left to that draw.
    if (!other->drawnFresh_ || other->writtenAhead_.valid || other->drawn.count() == 0 ||
        other->frames == 0 || !other->canDraw() || other->particleParam.primType() > kPtclQuad ||
        other->choosePath() != path || !other->drawsFromPicked())
      continue;
    if (std::find(run.begin(), run.end(), other) == run.end()) run.push_back(other);
  }
}

bool tEftParticle::writeDrawRun(cGraphicsResources& resources, const Halvex::CInputLayoutData* layouts,
                                std::uint32_t format, DrawPath path) {
  std::vector<tEftParticle*> run{this};
  // Only a path the block chose as it is: a fallback's vertices are not what the others' draws take.
  if (path == choosePath() && layouts == resources.standardLayouts.get()) gatherDrawRun(path, run);
  const std::uint32_t stride = layouts->stride(format);
  // As many as one map may hold, in order.
  std::uint64_t total = 0;
  std::size_t taken = 0;
  for (; taken < run.size(); ++taken) {
    const std::uint64_t count = run[taken]->drawnVertexCount();
    if (taken != 0 && (total + count) * stride > cTempBufferPool::kMaxRequest) break;
    total += count;
  }
  cTempBufferPool::Allocation allocation;
  std::uint8_t* vertices = MapTempVB(resources, std::uint32_t(total), layouts, format, allocation);
  if (!vertices) return false;
  std::uint32_t first = 0;
  for (std::size_t i = 0; i < taken; ++i) {
    tEftParticle& emitter = *run[i];
    const std::uint32_t count = emitter.drawnVertexCount();
    if (i != 0) {
      emitter.drawState.view = emitter.currentView();
      emitter.writtenAhead_ = {true, resources.vertexPool.resets, allocation, first, count};
    }
    emitter.queueVertices(vertices + std::size_t(first) * stride, stride, path);
    first += count;
  }
  WriteQueuedVertices(layer);
  UnmapTempVB(resources);
  return true;
}

bool tEftParticle::drawWrittenAhead(cGraphicsResources& resources, const Halvex::CInputLayoutData* layouts,
                                    std::uint32_t format) {
  if (!writtenAhead_.valid) return false;
  writtenAhead_.valid = false;
  const cWrittenAhead& ahead = writtenAhead_;
  if (ahead.poolResets != resources.vertexPool.resets || layouts != resources.standardLayouts.get() ||
      format != (drawState.path == DrawPath::kUntextured ? kFormatPositionColor : kFormatPositionColorUv) ||
      ahead.count != drawnVertexCount())
    return false;
  BindTempVB(resources, ahead.allocation, *layouts, format, ahead.firstVertex);
  return true;
}

cParticleView tEftParticle::currentView() const {
  cParticleView view;
  const sCamera* cameras = sCamera::Instance();
  if (const tCamera* camera = cameras ? cameras->currentCamera : nullptr) {
    view.cameraWorld = camera->cameraWorld;
    view.viewDir = camera->getViewDir();
  }
  view.hueShift = group ? group->header.hueShift : 0;
  view.local = isLocal();
  return view;
}

bool tEftParticle::useCellBlending(sEffect& effect, sGraphics& graphics) {
  const Halvex::CShader* program = effect.shaders[kParticleTexAnmShaderSlot].get();
  if (!program || !effect.layoutB) return false;
  graphics.useShader(program, getParam()->blendMode);
  {
    cScopedMapCB<cbParticleTexAnm> constants(effect.constantBuffers[kParticleTexAnmConstantSlot].get());
    sCamera* cameras = sCamera::Instance();
    const Matrix viewProj = cameras ? cameras->getViewProj(false) : Matrix::Identity();
    std::memcpy(constants->mWvpXf, viewProj.m, sizeof constants->mWvpXf);
    // The group's colour tints this program as it tints the engine's (setMaterial).
    const cEftParam& p = *getParam();
    const cEftHeader* header = group ? &group->header : nullptr;
    constants->mIntensity[0] = p.intensityR * (header ? header->colorR : 1.0f);
    constants->mIntensity[1] = p.intensityG * (header ? header->colorG : 1.0f);
    constants->mIntensity[2] = p.intensityB * (header ? header->colorB : 1.0f);
    constants->mContrast = p.contrast;
  }
  graphics.setTexture(textures[kBaseTexture], 0);
  return true;
}

void tEftParticle::render() {
  const cTaskDrawTiming timing(*this);
  sEffect* effect = sEffect::Instance();
  sGraphics* graphics = sGraphics::Instance();
  cGraphicsResources* resources = effect ? effect->graphics() : nullptr;
  const std::uint8_t primType = particleParam.primType();
  if (!graphics || !resources || primType > kPtclQuad || !effect->particleIndices[primType]) return;
  if (drawnForDraw() == 0) return;  // nothing visible: no draw at all
  const cParticleView view = currentView();
  // Vertices written ahead under another view are written again.
  if (writtenAhead_.valid && !SameView(view, drawState.view)) writtenAhead_.valid = false;
  drawState.view = view;

  DrawPath path = choosePath();
  const Halvex::CInputLayoutData* layouts = resources->standardLayouts.get();
  std::uint32_t format = kFormatPositionColorUv;
  switch (path) {
    case DrawPath::kUntextured:
      setMaterial(EftTexturing::kNone);
      format = kFormatPositionColor;
      break;
    case DrawPath::kMasked: {
      const std::uint8_t variant = setMaterial(EftTexturing::kMaskAndFlow);
      if (variant == 10 || variant == 11) {
        layouts = graphics->layoutSets[5].get();
        format = 0;
      } else {
        path = DrawPath::kTextured;  // neither mask nor flow resolved: the single-texture program
      }
      break;
    }
    case DrawPath::kCellBlend:
      if (useCellBlending(*effect, *graphics)) {
        layouts = effect->layoutB.get();
        format = 0;
        break;
      }
      path = DrawPath::kTextured;  // without the program the current cell alone is drawn
      setMaterial(EftTexturing::kBase);
      break;
    case DrawPath::kTextured: setMaterial(EftTexturing::kBase); break;
  }

  const std::uint32_t queued = drawn.count();
  if (!drawWrittenAhead(*resources, layouts, format) && !writeDrawRun(*resources, layouts, format, path))
    return;

  const Halvex::CImmutableBuffer& indices = *effect->particleIndices[primType];
  if (!indices.buffer) return;
  Gfx::GetContext().SetIndexBuffer(indices.buffer->buffer, vemra::gpu::Format::R16_UInt, 0);
  graphics->draw(kIndicesPerParticle[primType] * queued, kPrimitiveKindOf[primType]);
}

}  // namespace Ov
