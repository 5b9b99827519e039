#include "effects/bridge/effect_api.h"

#include <algorithm>
#include <utility>

#include "effects/bridge/effect_actor_script.h"
#include "effects/bridge/effect_files.h"
#include "effects/bridge/effect_layer.h"
#include "effects/bridge/effect_script.h"
#include "effects/bridge/texture_id.h"
#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/geometry/geometry_kinds.h"
#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/trail/trail_kinds.h"
#include "effects/kinds/screen/screen_kinds.h"
#include "effects/kinds/spark/spark_kinds.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/camera/ov_camera.h"
#include "effects/runtime/collision/collision_projection.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/debug/debug_drain.h"
#include "effects/runtime/debug/prim_queue.h"
#include "effects/runtime/debug/print.h"
#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/math/attachment.h"
#include "host/package/file_finder.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"
#include "platform/services/debug_output.h"
#include "render/device/d3d11_graphics.h"
#include "render/image/palette_texture.h"
#include "render/script/graphics.h"

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

constexpr float kRadiansToDegrees = 57.29579f;
constexpr char kTextureFolder[] = "Texture/Effect";
// Sampler flag of effect textures: wrap-linear.
constexpr std::uint32_t kTextureSamplerFlag = 7;
// The update signal's groups: before the script's update function, and after it.
constexpr int kPreUpdateGroup = 1;
constexpr int kRunTasksGroup = 3;

// The maps start small again whenever they are emptied.
template <class Map>
void Empty(Map& map) {
  map.clear();
  map.max_load_factor(1.0f);
  map.rehash(8);
}

EffectLink* LinkOf(const Ov::cEftGroup* group) { return static_cast<EffectLink*>(group->user); }

}  // namespace

EffectAPI::EffectAPI(Sqrat::Table effect, std::string_view baseFolder, const EffectSettings& settings)
    : packages_(settings.packages ? settings.packages : Brel::PackageSet::GetCurrent()),
      draws_(kInitialDrawEntries) {
  const bool withGraphics = Gfx::IsCreated();
  if (withGraphics) resources_ = std::make_shared<Ov::cGraphicsResources>();
  Ov::StartUp({.logName = "",
               .firstSwitch = 1,
               .secondSwitch = 1,
               .noGraphics = std::uint8_t(withGraphics ? 0 : 1),
               // The pool takes a step of 0 for the clock: seed 0 plays as 1.
               .randomSeedStep = settings.seed ? std::max(*settings.seed, 1u) : 0});
  if (settings.seed) Ov::sTask::Instance()->setSingleThread(true);
  if (withGraphics) {
    graphics_ = std::make_unique<Ov::sGraphics>(*resources_);
    printer_ = std::make_unique<Ov::sPrint>();
    prims_ = std::make_unique<Ov::sPrim>();
  }

  Ov::RegisterEffectKinds();
  Ov::RegisterParticleKind();
  Ov::RegisterTrailKinds();
  Ov::RegisterGeometryKinds();
  Ov::RegisterScreenKinds();
  Ov::RegisterSparkKinds();
  effect_ = std::make_unique<Ov::sEffect>(resources_.get());
  effect_->textureLookup = [this](std::uint32_t id) { return LookUpTexture(id); };
  if (graphics_) {
    graphics_->drawHook = [this](std::uint8_t pass, std::uint16_t order, std::uint32_t mask,
                                 Ov::DrawFunction function,
                                 Ov::Object* object) { RegisterDraw(pass, order, mask, function, object); };
  }

  baseFolder_ = EffectBaseFolder(baseFolder);
  Empty(textures_);
  Empty(effectsById_);
  Empty(effectsByName_);
  BindEffectFunctions(effect, *this);

  preUpdate_ = Brel::ConnectGrouped(UpdateSignal, kPreUpdateGroup, [this] { PreUpdate(); });
  runTasks_ = Brel::ConnectGrouped(UpdateSignal, kRunTasksGroup, [this] { RunTasks(); });
  if (resources_) {
    // The graphics module keeps its render functions until it is finalised, which may come after this.
    Graphics::ConnectRenderFunction([weak = std::weak_ptr<Ov::cGraphicsResources>(resources_)] {
      if (const std::shared_ptr<Ov::cGraphicsResources> resources = weak.lock()) {
        Ov::ResetTempPool(resources->vertexPool);
        Ov::ResetTempPool(resources->indexPool);
      }
    });
  }

  cameras_ = std::make_unique<Ov::sCamera>();
  camera_ = std::make_unique<OvCamera>(cameras_.get());
  if (graphics_) collision_ = std::make_unique<Ov::sCollision>();
  RegisterEffectActorClass(effect);
  if (settings.animationKinds) {
    layerKinds_ = settings.animationKinds;
    RegisterEffectLayerKind(*layerKinds_, *this);
  }
}

EffectAPI::~EffectAPI() {
  if (layerKinds_) layerKinds_->layers.Unregister(OvLayer::kKind);
  preUpdate_.disconnect();
  runTasks_.disconnect();
  Clear();
  collision_.reset();
  effect_.reset();
  prims_.reset();
  printer_.reset();
  graphics_.reset();
  Ov::ShutDown();
  resources_.reset();
  {
    std::lock_guard lock(filesMutex_);
    textures_.clear();
    effectsById_.clear();
    effectsByName_.clear();
  }
  camera_.reset();
  cameras_.reset();
}

std::unique_ptr<EffectAPI> InitEffectAPI(Sqrat::Table effect, std::string_view baseFolder,
                                         const EffectSettings& settings) {
  return std::make_unique<EffectAPI>(std::move(effect), baseFolder, settings);
}

void TerminateEffectAPI(std::unique_ptr<EffectAPI>& api) { api.reset(); }

// ---- Files ----

bool EffectAPI::LoadTexture() {
  {
    std::lock_guard lock(filesMutex_);
    Empty(textures_);
    texturesFiled_ = 0;
  }
  Brel::FileFinder finder;
  const std::string folder = baseFolder_ + kTextureFolder;
  if (finder.FindFirst(folder.c_str(), nullptr, packages_)) {
    do LoadTextureFile(finder.GetName());
    while (finder.FindNext());
  }
  FilePaletteTextures();
  return false;
}

void EffectAPI::LoadTextureFile(const std::string& name) {
  const std::string path = std::string(kTextureFolder) + "/" + name;
  Brel::PackageReader reader;
  if (!reader.Open((baseFolder_ + path).c_str(), packages_)) return;
  std::shared_ptr<Brel::D3D11Texture> texture = LoadEffectTexture(reader);
  if (!texture) {
    vemra::platform::WriteDebugOutput("effect: the texture " + path + " could not be read\n");
    return;
  }
  std::shared_ptr<Halvex::CFileTexture> file =
      Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), kTextureSamplerFlag);
  file->texture = std::move(texture);
  std::lock_guard lock(filesMutex_);
  textures_[Ov::GetTextureId(path)] = std::move(file);
  ++texturesFiled_;
}

void EffectAPI::FilePaletteTextures() {
  if (!graphics_) return;
  std::shared_ptr<Halvex::CFileTexture> palettes[2];
  for (auto& palette : palettes) {
    palette = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), kTextureSamplerFlag);
    palette->texture = Brel::CreatePaletteTexture();
  }
  graphics_->overrideTextures = {palettes[0].get(), palettes[0].get()};
  std::lock_guard lock(filesMutex_);
  textures_[0] = palettes[0];
  textures_[1] = palettes[1];
}

void EffectAPI::ReportRefusal(std::string_view what, std::string_view name, std::string_view reason) const {
  vemra::platform::WriteDebugOutput("effect: " + std::string(what) + " \"" + std::string(name) +
                                    "\" refused: " + std::string(reason) + "\n");
}

bool EffectAPI::LoadEffect(std::string_view name, std::uint32_t id) {
  const std::string key(name);
  {
    std::lock_guard lock(filesMutex_);
    const auto known = effectsByName_.find(key);
    if (known != effectsByName_.end()) {
      if (id != kFileByNameOnly) effectsById_[id] = known->second;
      return true;
    }
  }
  std::string why;
  const std::optional<std::string> path = EffectFilePath(baseFolder_, name, &why);
  if (!path) {
    ReportRefusal("LoadEffect", name, why);
    return false;
  }
  Brel::PackageReader reader;
  if (!reader.Open(path->c_str(), packages_)) {
    ReportRefusal("LoadEffect", name, "no such file");
    return false;
  }
  std::vector<std::uint8_t> image(reader.GetSize());
  if (!image.empty() &&
      (!reader.Read(image.data(), std::uint32_t(image.size())) || reader.GetLastCount() != image.size())) {
    ReportRefusal("LoadEffect", name, "the file could not be read");
    return false;
  }
  auto definition = std::make_shared<Ov::cEftResChain>();
  if (!definition->load(image.data(), image.size())) {
    ReportRefusal("LoadEffect", name, "not a valid effect definition");
    return false;
  }
  std::lock_guard lock(filesMutex_);
  // A load of the same name on another thread may have filed it meanwhile: that one stays.
  const std::shared_ptr<Ov::cEftResChain>& filed =
      effectsByName_.emplace(key, std::move(definition)).first->second;
  if (id != kFileByNameOnly) effectsById_[id] = filed;
  return true;
}

std::shared_ptr<const Ov::cEftResChain> EffectAPI::EffectById(std::uint32_t id) const {
  std::lock_guard lock(filesMutex_);
  const auto found = effectsById_.find(id);
  return found == effectsById_.end() ? nullptr : found->second;
}

std::shared_ptr<const Ov::cEftResChain> EffectAPI::EffectByName(std::string_view name) const {
  std::lock_guard lock(filesMutex_);
  const auto found = effectsByName_.find(std::string(name));
  return found == effectsByName_.end() ? nullptr : found->second;
}

const Halvex::CFileTexture* EffectAPI::LookUpTexture(std::uint32_t id) {
  if (id == Ov::kNoTextureId) return nullptr;
  if (id == Ov::kScreenTextureFB || id == Ov::kScreenTextureRS)
    return graphics_ ? graphics_->screenPicture.picture() : nullptr;
  std::lock_guard lock(filesMutex_);
  const auto found = textures_.find(id);
  return found == textures_.end() ? nullptr : found->second.get();
}

// ---- Effects ----

void EffectAPI::Create(std::uint32_t id, const Ov::Vec3& position, const Ov::Vec3* rotationRadians,
                       const DrawCommandRef& slot, int order, std::uint32_t updateBits) {
  const std::shared_ptr<const Ov::cEftResChain> definition = EffectById(id);
  if (!definition) return;
  Ov::cAttachmentRot attachment(position);
  if (rotationRadians) attachment.rotation = *rotationRadians * kRadiansToDegrees;
  Ov::cEftGroup* group = Request(*definition, attachment, updateBits);
  if (!group) return;
  EffectLink* link = LinkOf(group);
  ConnectRenderSlot(link->connection, slot, order, DrawCall{&EffectAPI::DrawLinkedGroup, link});
}

Ov::cEftGroup* EffectAPI::Request(const Ov::cEftResChain& definition, const Ov::cAttachmentRot& attachment,
                                  EffectLink* link, std::uint32_t updateBits) {
  Ov::cEftGroup* group = effect_->req(definition, attachment);
  if (!group) return nullptr;
  link->updateBits = updateBits;
  link->api = this;
  link->group = group;
  group->user = link;
  return group;
}

Ov::cEftGroup* EffectAPI::Request(const Ov::cEftResChain& definition, const Ov::cAttachmentRot& attachment,
                                  std::uint32_t updateBits) {
  EffectLink* link = links_.Take();
  Ov::cEftGroup* group = Request(definition, attachment, link, updateBits);
  if (!group) {
    links_.Give(link);
    return nullptr;
  }
  group->onEnd = [this](Ov::cEftGroup* g) {
    EffectLink* ended = LinkOf(g);
    g->user = nullptr;
    if (ended) links_.Give(ended);
  };
  return group;
}

void EffectAPI::Clear() {
  if (!effect_) return;
  // A kill changes no list: groups leave at the next update.
  for (Ov::cEftGroup* group : effect_->groups) group->kill();
}

void EffectAPI::SetCamera(Camera& camera) { camera_->setCamera(camera); }

void EffectAPI::ConnectCamera(Camera& camera) { camera_->connectCamera(camera); }

// ---- Frame ----

void EffectAPI::PreUpdate() {
  lastParticles_ = effect_->particleCount.load(std::memory_order_relaxed);  // update starts a new count
  if (updateMask_ != kAllUpdates) ++pausedSteps_;
  // The draw ranges' reset and the pause ride on the housekeeping's walk, after each group's hook has
  // run and its flags were cleared: one pass over the groups a frame, and no hook of the bridge's own,
  // so that the walk calls none for a group nothing else hooked.
  const std::uint32_t mask = updateMask_;
  effect_->update([mask](Ov::cEftGroup* group) {
    EffectLink* link = LinkOf(group);
    if (!link) return;
    link->endDraw = 0;  // filed anew by this frame's registrations
    if ((link->updateBits & mask) == 0) group->setFlags(Ov::cEftGroup::kPaused);
  });
}

void EffectAPI::RunTasks() {
  Ov::sTask& scheduler = *Ov::sTask::Instance();
  scheduler.update();
  scheduler.updateSequential();
  scheduler.updateParallel();
  drawCount_ = 0;
  lastDrawGroup_ = nullptr;
  scheduler.postUpdate();
}

void EffectAPI::RegisterDraw(std::uint8_t drawPass, std::uint16_t order, std::uint32_t cameraMask,
                             Ov::DrawFunction function, Ov::Object* object) {
  const auto* task = dynamic_cast<const Ov::tEftBase*>(object);
  Ov::cEftGroup* group = task ? task->group : nullptr;
  EffectLink* link = group ? LinkOf(group) : nullptr;
  if (!link) {
    // Not an effect of a script's request: the debug drawing's extension point.
    graphics_->drawList.add(drawPass, order, cameraMask, function, object);
    return;
  }
  const std::uint32_t k = drawCount_;
  if (group != lastDrawGroup_) {
    link->firstDraw = k;
    lastDrawGroup_ = group;
  }
  if (k >= draws_.size()) draws_.resize(std::size_t(2) * k);
  draws_[k] = {function, object};
  link->endDraw = k + 1;
  drawCount_ = k + 1;
}

void EffectAPI::DrawGroup(Ov::cEftGroup* group) {
  const EffectLink* link = LinkOf(group);
  if (!link) return;
  if (graphics_) graphics_->screenPicture.beginGroupDraw();
  const Ov::cTaskDrawRun timing;
  for (std::uint32_t i = link->firstDraw; i < link->endDraw; ++i) {
    const DrawEntry& entry = draws_[i];
    (entry.object->*entry.function)();
  }
}

void EffectAPI::DrawLinkedGroup(void* link) {
  auto* linked = static_cast<EffectLink*>(link);
  linked->api->DrawGroup(linked->group);
}

void EffectAPI::DrawDebug() {
  if (graphics_) Ov::DrainDebugDrawing(graphics_->drawList);
}

std::size_t EffectAPI::JobThreads() const {
  const Ov::sTask& scheduler = *Ov::sTask::Instance();
  return scheduler.singleThread() ? 1 : scheduler.workerCount() + 1;
}

EffectStats EffectAPI::Stats() const {
  EffectStats stats;
  {
    std::lock_guard lock(filesMutex_);
    stats.texturesFiled = texturesFiled_;
  }
  stats.liveGroups = effect_->groups.size();
  stats.drawRegistrations = drawCount_;
  stats.pausedSteps = pausedSteps_;
  stats.particles = lastParticles_;
  return stats;
}

}  // namespace Torvan
