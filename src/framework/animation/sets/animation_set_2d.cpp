#include "framework/animation/sets/animation_set_2d.h"

#include "framework/animation/layers/older_format_parts.h"
#include "framework/animation/sets/immediate_completion.h"
#include "framework/animation/sets/older_set_file_reader.h"
#include "framework/animation/sets/set_file_reader.h"
#include "host/package/package_reader.h"
#include "host/script/background_completion.h"
#include "platform/services/debug_output.h"
#include "render/device/cached_binders.h"
#include "render/device/gpu_textures.h"

#include <cstdio>
#include <utility>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

static_assert(AnimationSet2D::kAbsentReference == kAbsentTakeId);

struct AnimationSet2D::Parse {
  StagedSetFile staged;
  bool ok = false;
};

AnimationSet2D::AnimationSet2D() : binders_(std::make_unique<TextureBinder[]>(kBinderCapacity)) {}

AnimationSet2D::~AnimationSet2D() {
  std::printf("AnimationSet2D::Clear %ld %ld\n", long(parts_.size()), long(takes_.size()));
  parts_.clear();
  takeTable_.clear();
  for (Actor2DTakeData& take : takes_) ReleaseTakeStorage(take);
}

std::unique_ptr<AnimationSet2D::Parse> AnimationSet2D::ParseFile(const std::string& path,
                                                                 const std::string& paletteName,
                                                                 const AnimationKinds& kinds,
                                                                 const TextureBinder* binders) {
  std::printf("AnimationSet2D::Load %s\n", path.c_str());
  auto parse = std::make_unique<Parse>();
  Brel::PackageReader reader;
  const Brel::PackageSet* packages = Brel::PackageSet::GetCurrent();
  if (!reader.Open(path.c_str(), packages)) return parse;
  Brel::FileBytes file(reader);
  const std::uint8_t version = file.U8();
  SetFileFailure failure;
  if (!file.Ok()) {
    failure.reason = "no version byte";
  } else if (version < kOldestSetVersion) {
    failure.reason = "set file version " + std::to_string(version) + " is not read";
  } else if (version < kNewFormatVersion) {
    parse->ok = ReadOlderSetFile(reader, file, version, path, paletteName.c_str(), packages, binders,
                                 parse->staged, failure);
  } else {
    LayerLoadContext context;
    context.packages = packages;
    for (std::size_t i = 0; i < kNewFormatBinders; ++i) context.binders[i] = binders + i;
    parse->ok = ReadSetFile(file, path, paletteName.c_str(), kinds, context, parse->staged, failure);
  }
  if (!parse->ok)
    vemra::platform::WriteDebugOutput("AnimationSet2D::Load " + path + ": offset " +
                                      std::to_string(failure.offset) + ": " + failure.reason + "\n");
  return parse;
}

bool AnimationSet2D::Load(const char* path, const char* paletteName, const AnimationKinds& kinds) {
  if (!path) return false;
  const auto parse = ParseFile(path, paletteName ? paletteName : "", kinds, binders_.get());
  if (parse->ok) Merge(parse->staged);
  return parse->ok;
}

void AnimationSet2D::LoadBackground(const char* path, const char* paletteName, const AnimationKinds& kinds,
                                    HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT callback) {
  if (!path) return CompleteAtOnce(vm, env, callback, false);
  auto result = std::make_shared<std::unique_ptr<Parse>>();
  auto work = [result, path = std::string(path), palette = std::string(paletteName ? paletteName : ""),
               &kinds, binders = binders_.get()] {
    *result = ParseFile(path, palette, kinds, binders);
    return (*result)->ok;
  };
  // The set lives until the job has ended (its binders are what the parsed layers point at).
  auto publish = [result, self = shared_from_this()] {
    if (*result && (*result)->ok) self->Merge((*result)->staged);
  };
  RunInBackgroundForAnimation(std::move(work), vm, env, callback, std::move(publish));
}

const Actor2DTakeData* AnimationSet2D::FindTake(std::uint32_t id) const {
  const auto found = takeTable_.find(id);
  return found == takeTable_.end() ? nullptr : found->second;
}

bool AnimationSet2D::ReplaceBinder(std::size_t index, TextureBinder binder) {
  if (index >= binderCount_) return false;
  binders_[index] = std::move(binder);
  return true;
}

void AnimationSet2D::Merge(StagedSetFile& staged) {
  takes_.splice(takes_.end(), staged.takes);
  for (const auto& [id, take] : staged.ids) takeTable_[id] = take;
  for (const auto& [alias, target] : staged.aliases)
    if (const auto found = takeTable_.find(target); found != takeTable_.end())
      takeTable_[alias] = found->second;
  parts_.insert(parts_.end(), std::make_move_iterator(staged.parts.begin()),
                std::make_move_iterator(staged.parts.end()));
  parts_.shrink_to_fit();
  referenceIds_ = std::move(staged.referenceIds);
  if (staged.olderFormat)
    RebuildOlderBinders();
  else
    RebuildBinders();
}

namespace {

// The texture of a reference take's first layer and its offset (the negated translation of the task's
// local matrix). No texture when the take is absent or has no layer.
struct ReferenceTexture {
  std::shared_ptr<Brel::D3D11Texture> texture;
  float x = 0, y = 0;
};

ReferenceTexture TextureOf(const AnimationSet2D& set, std::uint32_t id) {
  const Actor2DTakeData* take = set.FindTake(id);
  if (!take || take->layers.empty()) return {};
  const Brel::MATRIX identity = Brel::MatrixIdentity();
  ILayerTask* task = take->layers.front()->CreateTask(&identity);
  if (!task) return {};
  ReferenceTexture reference;
  reference.texture = task->GetTexture();
  Brel::MATRIX local;
  task->GetLocalMatrix(&local);
  task->Release();
  reference.x = -local.m[3][0];
  reference.y = -local.m[3][1];
  return reference;
}

void Write(float* out, const ReferenceTexture& reference) {
  out[0] = reference.x;
  out[1] = reference.y;
  out[2] = float(reference.texture->width);
  out[3] = float(reference.texture->height);
}

}  // namespace

void AnimationSet2D::RebuildOlderBinders() {
  binderCount_ = referenceIds_.size();
  for (std::size_t i = 0; i < binderCount_; ++i) {
    binders_[i] = TextureBinder();
    const Actor2DTakeData* take = FindTake(referenceIds_[i]);
    if (!take || take->keyFrameCount == 0 || take->keyFrames[0].partCount == 0) continue;
    IAnimationLayer* first = take->keyFrames[0].parts[0];
    if (first->GetKind() != 0) continue;
    const PartSourceRecord* source = static_cast<SpriteLayerData*>(first)->source;
    if (!source) continue;
    binders_[i] = [texture = source->texture, width = source->width, height = source->height](float* out) {
      Gfx::SetTexture(texture.get(), 1);
      out[0] = out[1] = 0;
      out[2] = width;
      out[3] = height;
    };
  }
}

void AnimationSet2D::RebuildBinders() {
  binderCount_ = kNewFormatBinders;
  for (std::size_t i = 0; i < binderCount_; ++i) binders_[i] = TextureBinder();
  ReferenceTexture references[3];
  for (std::size_t i = 0; i < 3 && i < referenceIds_.size(); ++i) {
    references[i] = TextureOf(*this, referenceIds_[i]);
    if (const ReferenceTexture& a = references[i]; a.texture)
      binders_[i] = [a](float* out) {
        Gfx::SetTexture(a.texture.get(), 1);
        Write(out, a);
      };
  }
  constexpr std::size_t kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (std::size_t pair = 0; pair < 3; ++pair) {
    const ReferenceTexture& a = references[kPairs[pair][0]];
    const ReferenceTexture& b = references[kPairs[pair][1]];
    if (!a.texture || !b.texture) continue;
    binders_[3 + pair] = [a, b](float* out) {
      Gfx::SetTexture(a.texture.get(), 1);
      Gfx::SetTexture(b.texture.get(), 2);
      Write(out, a);
      Write(out + 4, b);
    };
  }
}

}  // namespace Torvan
