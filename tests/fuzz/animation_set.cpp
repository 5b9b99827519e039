// 2D animation set files: the input is loaded as a set file (versions 10 to 16, or 17 and later) into a set
// that already holds one take, with the texture holder, the engine's layer kinds and a layer kind whose
// record reads a counted run of bytes, so layer bodies are held to their size. Each layer loaded then
// plays through plain and dynamic tasks, frame indices past its frames included. Without a GPU device
// textures stay empty and nothing draws.
#include "framework/animation/layers/dynamic_layer_attachment.h"
#include "framework/animation/layers/layer_kind_entries.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "fuzz_support.h"

#include <memory>

namespace {

constexpr std::uint8_t kCountedLayerKind = 5;

class CountedLayer final : public Torvan::ILayer {
 public:
  void Release() override { delete this; }
  bool Read(Brel::FileBytes& body, const Torvan::LayerLoadContext& context) override {
    texture_ = context.Texture(body.U32());
    const std::uint32_t count = body.U32();
    body.Skip(count);
    return body.Ok();
  }
  Torvan::ILayerTask* CreateDynamicTask(const Brel::MATRIX*, Torvan::DynamicLayerAttachment*) override {
    return nullptr;
  }
  Torvan::ILayerTask* CreateTask(const Brel::MATRIX*) override { return nullptr; }

 private:
  std::shared_ptr<Brel::D3D11Texture> texture_;
};

void PlayTasks(const Torvan::AnimationSet2D& set) {
  Brel::MATRIX world = Brel::MatrixIdentity();
  const Brel::VECTOR4 color = {1, 1, 1, 1};
  Torvan::DynamicLayerAttachment attachment;
  for (const Torvan::Actor2DTakeData& take : set.Takes())
    for (Torvan::ILayer* layer : take.layers)
      for (Torvan::ILayerTask* task :
           {layer->CreateTask(&world), layer->CreateDynamicTask(&world, &attachment)}) {
        if (!task) continue;
        for (std::uint32_t frame = 0; frame <= take.keyFrameCount + 1u; ++frame) {
          task->SetFrame(frame, frame * 100);
          world.m[3][0] = float(frame);
          task->SetWorldTransform(&world);
          task->Render(&color, frame % 2);
        }
        if (Torvan::ILayerTask* copy = task->Clone()) copy->Release();
        task->Release();
      }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Torvan::AnimationKinds kinds = [] {
    Torvan::AnimationKinds made;
    Torvan::RegisterLayerKinds(made);
    Torvan::RegisterResourceHolders(made);
    Torvan::RegisterLayerKind(made, kCountedLayerKind, [] { return new CountedLayer; });
    return made;
  }();
  vemra::fuzz::EnterScratchFolder();
  static const bool base = [] {
    const std::uint8_t oneTake[] = {17, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0,
                                    0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    vemra::fuzz::WriteInput(oneTake, sizeof oneTake, "base.anm");
    return true;
  }();
  (void)base;
  vemra::fuzz::WriteInput(data, size);
  auto set = std::make_shared<Torvan::AnimationSet2D>();
  if (!set->Load("base.anm", nullptr, kinds)) __builtin_trap();
  const bool loaded = set->Load(vemra::fuzz::kInputName, nullptr, kinds);
  // A failed load leaves the set as it was.
  if (!loaded && (set->Takes().size() != 1 || set->FindTake(7) == nullptr)) __builtin_trap();
  PlayTasks(*set);
  return 0;
}
