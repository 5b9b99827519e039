// Torvan::Graphics: module state, life cycle, the two passes, the drawing machine's natives and the
// `torvan.graphics` table.
//
// Sections:
//   Module state and built-in shaders
//   Life cycle
//   Passes
//   Native drawers
//   Drawing machine natives   raw natives: arguments of the wrong type or out of range are ignored
//   Script API

#include "render/script/graphics.h"
#include "render/script/bloom_filter.h"
#include "render/script/font_texture.h"
#include "render/script/object_renderer.h"
#include "render/script/script_drawables.h"
#include "render/script/script_render_target.h"
#include "render/script/script_text.h"
#include "render/script/script_texture.h"

#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/signal_type.hpp>

#include "host/script/script_file.h"
#include "host/script/script_vm.h"
#include "render/device/builtin_shaders.h"
#include "render/device/d3d11_graphics.h"
#include "render/device/resource_factories.h"

#include <optional>
#include <stdexcept>

namespace Torvan::Graphics {

namespace Gfx = Brel::D3D11Graphics;
namespace gpu = vemra::gpu;
namespace signals2 = boost::signals2;

// ---- Module state and built-in shaders ----

// Game thread only, so the signal takes no lock.
struct RenderSignal : signals2::signal_type<void(), signals2::keywords::group_type<int>,
                                            signals2::keywords::mutex_type<signals2::dummy_mutex>>::type {};

namespace {

Module g_module;

const gpu::ShaderInput kPosition{"POSITION", 0, "in_position"};
const gpu::ShaderInput kColor{"COLOR", 0, "in_color"};
const gpu::ShaderInput kTexcoord{"TEXCOORD", 0, "in_texcoord"};
const std::vector<gpu::ShaderSlot> kVertexConstants = {{"BRCBuffer0", 0}};

gpu::VertexShaderDesc VertexShaderDesc(int index) {
  gpu::VertexShaderDesc d;
  d.constantBuffers = kVertexConstants;
  if (index < 2) {
    d.source = Brel::BuiltinShaderSource("composite.vert", index == 1 ? "#define TWO_MASKS\n" : "");
    d.inputs = {kPosition, kTexcoord};
  } else {
    d.source = Brel::BuiltinShaderSource("text.vert", index == 3 ? "#define GRADIENT\n" : "");
    d.inputs = {kPosition, kColor, kTexcoord};
  }
  return d;
}

gpu::PixelShaderDesc PixelShaderDesc(int index) {
  // One mask: key channel and the two that must be 0. Two masks: the channel that must be 0, the one
  // tested, and the first mask's channel.
  static constexpr const char* kOneMask[3][3] = {{"r", "g", "b"}, {"g", "r", "b"}, {"b", "r", "g"}};
  static constexpr const char* kTwoMasks[3][3] = {{"b", "g", "r"}, {"g", "b", "r"}, {"r", "g", "b"}};
  gpu::PixelShaderDesc d;
  if (index < 3) {
    const auto& c = kOneMask[index];
    d.source =
        Brel::BuiltinShaderSource("composite.frag", std::string("#define KEY ") + c[0] + "\n#define OTHER1 " +
                                                        c[1] + "\n#define OTHER2 " + c[2] + "\n");
    d.textures = {{"tex", 0}, {"tex_mask1", 1}};
  } else if (index < 6) {
    const auto& c = kTwoMasks[index - 3];
    d.source = Brel::BuiltinShaderSource("composite.frag", std::string("#define TWO_MASKS\n#define ZERO ") +
                                                               c[0] + "\n#define TEST " + c[1] +
                                                               "\n#define FIRST " + c[2] + "\n");
    d.textures = {{"tex", 0}, {"tex_mask1", 1}, {"tex_mask2", 2}};
  } else {
    d.source = Brel::BuiltinShaderSource("text.frag", index == 7 ? "#define DISTANCE_FIELD\n" : "");
    d.textures = {{"tex0", 0}};
    if (index == 7) d.constantBuffers = {{"cb_ps", 0}};
  }
  return d;
}

// Unbinds the shader of one stage when the cache says one is bound, and forgets the entry.
template <class Object, class Unbind>
void UnbindCached(Brel::CachedBinding<Object>& entry, Unbind unbind) {
  if (!entry.known || !entry.bound) return;
  unbind();
  entry.Forget();
}

void UnbindShaders() {
  Brel::BoundStateCache& cache = Gfx::State().cache;
  UnbindCached(cache.pixelShader, [] { Gfx::GetContext().SetPixelShader(nullptr); });
  UnbindCached(cache.vertexShader, [] { Gfx::GetContext().SetVertexShader(nullptr); });
}

void ClearStencil() {
  const Gfx::Module& m = Gfx::State();
  if (m.depthStencil)
    Gfx::GetContext().ClearDepthStencilView(*m.depthStencil->dsv, gpu::ClearStencil, 1.0f, 0);
}

// Sets `key` = a new instance of `slot` in the table `table` of `vm`.
void PublishSlot(HSQUIRRELVM vm, const Sqrat::Object& table, const std::string& key,
                 const std::shared_ptr<DrawCommandSlot>& slot) {
  if (vm == nullptr || table.IsNull()) return;
  const SQInteger top = sq_gettop(vm);
  table.Push(vm);
  sq_pushstring(vm, key.data(), SQInteger(key.size()));
  PushDrawCommand(vm, slot);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

}  // namespace

Module& State() { return g_module; }

// ---- Life cycle ----

void SetCompositeTarget(Brel::D3D11RenderTarget* target, int n) {
  if (target == nullptr || n < 0 || n >= kCompositeTargets) return;
  CompositeTarget& record = g_module.composite[n];
  const float w = target->width, h = target->height;
  // Pixel (x, y, z) -> (2x/w - 1 - 1/w, -2y/h + 1 + 1.5/h, z + 0.5): a scaling, then this translation.
  const float projection[16] = {2 / w, 0, 0, 0, 0,          -2 / h,       0,    0,
                                0,     0, 1, 0, -1 - 1 / w, 1 + 1.5f / h, 0.5f, 1};
  std::copy(std::begin(projection), std::end(projection), record.blockA);
  std::copy(std::begin(projection), std::end(projection), record.blockB);
  record.target = target;
  record.width = w;
  record.height = h;
}

void Initialize(Sqrat::Table torvan) {
  Module& m = g_module;
  m.signal = std::make_unique<RenderSignal>();
  m.vertexShaders.resize(kVertexShaders);
  for (int i = 0; i < kVertexShaders; ++i) m.vertexShaders[i] = Gfx::CreateVertexShader(VertexShaderDesc(i));
  m.pixelShaders.resize(kPixelShaders);
  for (int i = 0; i < kPixelShaders; ++i) m.pixelShaders[i] = Gfx::CreatePixelShader(PixelShaderDesc(i));
  m.workTargets.push_back(Gfx::CreateRenderTarget(256, 256));
  m.workTargets.push_back(Gfx::CreateRenderTarget(512, 512));
  SetCompositeTarget(m.workTargets[0].get(), 0);
  SetCompositeTarget(m.workTargets[1].get(), 1);
  CreateDrawingVM(torvan);
}

void Finalize() {
  Module& m = g_module;
  ReleaseScriptCallback(m.renderFunction);
  if (m.signal) {
    m.signal->disconnect_all_slots();
    (*m.signal)();
  }
  if (!m.torvan.IsNull()) Sqrat::Table(m.torvan).Bind("graphics", Sqrat::Object());
  m.torvan = Sqrat::Object();
  m.drawingRoot = Sqrat::Object();
  m.slotTable = Sqrat::Object();
  m.slots.clear();
  m.slots.rehash(8);
  if (m.drawingVM != nullptr) sq_close(m.drawingVM);
  m.drawingVM = nullptr;
  m.mainVM = nullptr;
  m.workTargets.clear();
  m.vertexShaders.clear();
  m.pixelShaders.clear();
  m.composite = {};
  m.signal.reset();
}

// ---- Passes ----

void Render() {
  Module& m = g_module;
  std::lock_guard lock(m.drawing);
  Gfx::ResetStateCache();
  ClearStencil();
  if (m.signal) (*m.signal)();
  if (!m.renderFunction.IsEmpty()) {
    struct Unbind {
      ~Unbind() { UnbindShaders(); }
    } unbind;
    HSQUIRRELVM vm = m.renderFunction.vm;
    sq_pushobject(vm, m.renderFunction.closure);
    SQUnsignedInteger parameters = 0, freeVariables = 0;
    sq_getclosureinfo(vm, -1, &parameters, &freeVariables);
    sq_poptop(vm);
    if (parameters != 1) throw std::runtime_error("wrong number of parameters");
    CallScriptCallback(m.renderFunction);
    return;
  }
  UnbindShaders();
}

void RenderFront() {
  Module& m = g_module;
  std::lock_guard lock(m.drawing);
  if (m.drawingVM == nullptr || m.drawingRoot.IsNull()) return;
  HSQUIRRELVM vm = m.drawingVM;
  const SQInteger top = sq_gettop(vm);
  m.drawingRoot.Push(vm);
  sq_pushstring(vm, "RenderFront", -1);
  if (SQ_FAILED(sq_get(vm, -2)) || sq_gettype(vm, -1) == OT_NULL) {
    sq_settop(vm, top);
    return;
  }
  HSQOBJECT function;
  sq_getstackobj(vm, -1, &function);
  sq_addref(vm, &function);
  sq_settop(vm, top);
  Gfx::ResetStateCache();
  ClearStencil();
  try {
    if (m.signal) (*m.signal)();
    CallScriptClosure(vm, function, m.drawingRoot.GetObject());
  } catch (...) {
    // The front pass never fails the frame; script errors were reported by the machine.
  }
  UnbindShaders();
  sq_release(vm, &function);
}

// ---- Native drawers ----

std::shared_ptr<Brel::D3D11VertexShader> GetBuiltinVertexShader(int index) {
  return g_module.vertexShaders[index];
}

std::shared_ptr<Brel::D3D11PixelShader> GetBuiltinPixelShader(int index) {
  return g_module.pixelShaders[index];
}

void ConnectRenderFunction(std::function<void()> function) {
  if (!g_module.signal) g_module.signal = std::make_unique<RenderSignal>();
  g_module.signal->connect(std::move(function), signals2::at_back);
}

// ---- Drawing machine natives ----

namespace {

std::optional<SQInteger> IntegerArgument(HSQUIRRELVM vm, SQInteger idx, SQInteger count) {
  SQInteger value = 0;
  if (idx > sq_gettop(vm) || sq_gettype(vm, idx) != OT_INTEGER || SQ_FAILED(sq_getinteger(vm, idx, &value)))
    return std::nullopt;
  if (value < 0 || value >= count) return std::nullopt;
  return value;
}

std::optional<bool> BoolArgument(HSQUIRRELVM vm, SQInteger idx) {
  SQBool value = SQFalse;
  if (idx > sq_gettop(vm) || sq_gettype(vm, idx) != OT_BOOL || SQ_FAILED(sq_getbool(vm, idx, &value)))
    return std::nullopt;
  return value != SQFalse;
}

// Without a device (start-up could not make one) the natives do nothing.
SQInteger ClearNative(HSQUIRRELVM) {
  if (Gfx::IsCreated()) Gfx::Clear(0xFF000000u);
  return 0;
}

SQInteger SetZTestNative(HSQUIRRELVM vm) {
  if (const auto on = BoolArgument(vm, 2); on && Gfx::IsCreated()) Gfx::SetZTest(*on);
  return 0;
}

SQInteger SetZWriteNative(HSQUIRRELVM vm) {
  if (const auto on = BoolArgument(vm, 2); on && Gfx::IsCreated()) Gfx::SetZWrite(*on);
  return 0;
}

SQInteger SetBlendNative(HSQUIRRELVM vm) {
  if (const auto index = IntegerArgument(vm, 2, Brel::kBlendStateCount); index && Gfx::IsCreated())
    Gfx::SetBlendState(int(*index));
  return 0;
}

SQInteger SetFilterNative(HSQUIRRELVM vm) {
  if (const auto index = IntegerArgument(vm, 2, Brel::kSamplerStateCount); index && Gfx::IsCreated())
    Gfx::SetSampler(0, Gfx::State().states.sampler[*index]);
  return 0;
}

SQInteger SetCullingNative(HSQUIRRELVM vm) {
  if (const auto index = IntegerArgument(vm, 2, Brel::kRasterizerStateCount); index && Gfx::IsCreated())
    Gfx::GetContext().SetRasterizerState(Gfx::State().states.rasterizer[*index]);
  return 0;
}

// DrawRect(x0, y0, x1, y1, red, green, blue, alpha): nothing unless all eight are numbers and alpha > 0.
SQInteger DrawRectNative(HSQUIRRELVM vm) {
  float values[8];
  for (SQInteger i = 0; i < 8; ++i) {
    const SQInteger idx = 2 + i;
    const SQObjectType type = idx <= sq_gettop(vm) ? sq_gettype(vm, idx) : OT_NULL;
    if (type != OT_INTEGER && type != OT_FLOAT) return 0;
    SQFloat value = 0;
    sq_getfloat(vm, idx, &value);
    values[i] = value;
  }
  if (!(values[7] > 0) || !Gfx::IsCreated()) return 0;
  Gfx::DrawRect({values[4], values[5], values[6], values[7]}, values[0], values[1], values[2], values[3]);
  return 0;
}

bool CompileFileInDrawingVM(const char* path, Sqrat::Object env) {
  return CompileFile(env.GetVM(), path, env.GetObject());
}

// ---- Script API (main machine) ----

bool CompileDrawingFile(const char* path) {
  if (g_module.drawingVM == nullptr) return false;
  return CompileFile(g_module.drawingVM, path, g_module.drawingRoot.GetObject());
}

DrawCommandRef CreateCommandSlotFunction(const char* name) { return DrawCommandRef{CreateCommandSlot(name)}; }

void SetRenderFunctionFunction(const char* name) { SetRenderFunction(name); }

}  // namespace

bool CreateDrawingVM(Sqrat::Table torvan) {
  Module& m = g_module;
  m.drawingVM = ScriptHost::CreateVM();
  Sqrat::RootTable root(m.drawingVM);
  root.Func("CompileFile", &CompileFileInDrawingVM)
      .SquirrelFunc("Clear", &ClearNative)
      .SquirrelFunc("SetZTest", &SetZTestNative)
      .SquirrelFunc("SetZWrite", &SetZWriteNative)
      .SquirrelFunc("SetBlend", &SetBlendNative)
      .SquirrelFunc("SetFilter", &SetFilterNative)
      .SquirrelFunc("SetCulling", &SetCullingNative)
      .SquirrelFunc("DrawRect", &DrawRectNative);
  m.drawingRoot = root;
  RegisterDrawCommandClass(m.drawingVM);
  RegisterRenderTargetClass(root);

  m.mainVM = torvan.GetVM();
  m.torvan = torvan;
  // Into `torvan`, in this order: the slot class (unnamed), then Texture, FontTexture, RenderTarget,
  // Filter, Rectangle, Sprite, Number, String and ObjectRenderer as they come.
  RegisterDrawCommandClass(m.mainVM);
  RegisterTextureClass(torvan);
  RegisterFontTextureClass(torvan);
  RegisterRenderTargetClass(torvan);
  RegisterFilterClass(torvan);
  RegisterRectangleClass(torvan);
  RegisterSpriteClass(torvan);
  RegisterNumberClass(torvan);
  RegisterStringClass(torvan);
  RegisterObjectRendererClass(torvan);

  Sqrat::Table slotTable(m.mainVM);
  m.slotTable = slotTable;
  Sqrat::Table graphics(m.mainVM);
  graphics.Func("CompileFile", &CompileDrawingFile)
      .Func("CreateCommandSlot", &CreateCommandSlotFunction)
      .Func("SetRenderFunction", &SetRenderFunctionFunction)
      .Bind("slot", slotTable);
  torvan.Bind("graphics", graphics);
  return true;
}

std::shared_ptr<DrawCommandSlot> CreateCommandSlot(const std::string& name) {
  Module& m = g_module;
  auto slot = std::make_shared<DrawCommandSlot>();
  // The slot of that name ends here, and with it every connection to it.
  m.slots[name] = slot;
  PublishSlot(m.mainVM, m.slotTable, name, slot);
  PublishSlot(m.drawingVM, m.drawingRoot, name, slot);
  return slot;
}

void SetRenderFunction(const std::string& name) {
  Module& m = g_module;
  ReleaseScriptCallback(m.renderFunction);
  if (m.drawingVM == nullptr) return;
  HSQUIRRELVM vm = m.drawingVM;
  const SQInteger top = sq_gettop(vm);
  m.drawingRoot.Push(vm);
  sq_pushstring(vm, name.data(), SQInteger(name.size()));
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    HSQOBJECT closure;
    sq_getstackobj(vm, -1, &closure);
    SetScriptCallback(m.renderFunction, vm, m.drawingRoot.GetObject(), closure);
  }
  sq_settop(vm, top);
}

}  // namespace Torvan::Graphics
