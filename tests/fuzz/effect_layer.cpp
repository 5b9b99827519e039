// Effect layer records (layer kind 6): the input is one record body, read by the layer's Read as a set
// load hands it over (the reader held to the body), then played by a task over a few key frames. The
// bridge runs without graphics; the effect names a record may load are definitions written once.
#include <sqrat.h>

#include <memory>

#include "effect_files.h"
#include "effects/bridge/effect_api.h"
#include "effects/bridge/effect_layer.h"
#include "fuzz_support.h"
#include "host/files/file_bytes.h"
#include "host/math/matrix.h"
#include "host/package/package_reader.h"
#include "host/threads/engine_signals.h"

namespace {

Torvan::EffectAPI& Bridge() {
  static Torvan::AnimationKinds kinds;
  static std::unique_ptr<Torvan::EffectAPI> api = [] {
    namespace as = vemra::assets;
    namespace eft = vemra::assets::eft;
    as::EffectDefinition definition;
    definition.elements.push_back(as::EffectElement(1).Set<std::int16_t>(eft::kKeep, 4));
    std::filesystem::create_directories("data/effect");
    const as::Bytes bytes = as::WriteEffectDefinition(definition);
    vemra::fuzz::WriteInput(bytes.data(), bytes.size(), "data/effect/a.eft");
    Sqrat::Table effect(vemra::fuzz::Machine());
    return Torvan::InitEffectAPI(effect, "data/effect", {.seed = 1, .animationKinds = &kinds});
  }();
  return *api;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::EnterScratchFolder();
  Torvan::EffectAPI& api = Bridge();
  vemra::fuzz::WriteInput(data, size);
  Brel::PackageReader reader;
  if (!reader.Open(vemra::fuzz::kInputName)) return 0;
  Brel::FileBytes body(reader);
  Torvan::OvLayer layer(api);
  if (!layer.Read(body, {})) return 0;
  if (body.Position() > body.End()) __builtin_trap();  // read past its record
  const Brel::MATRIX world = Brel::MatrixIdentity();
  Torvan::ILayerTask* task = layer.CreateTask(&world);
  for (std::uint32_t frame = 0; frame < 12; ++frame) {
    task->SetFrame(frame, frame * 100);
    Torvan::UpdateSignal();
  }
  task->Release();
  api.Clear();
  Torvan::UpdateSignal();
  return 0;
}
