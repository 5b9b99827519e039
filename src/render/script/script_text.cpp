#include "render/script/script_text.h"

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/d3d11_graphics.h"
#include "render/device/draw_item.h"
#include "render/primitives/camera.h"
#include "render/script/graphics.h"
#include "render/script/script_render_target.h"
#include "render/script/script_texture.h"

#include <algorithm>
#include <cstring>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;
namespace gpu = vemra::gpu;

namespace {

// A quarter turn about z as the text turns it (float bits 0x3FC90FD8).
constexpr float kQuarterTurn = 1.570796f;

void BindFilter(int filter) {
  if (filter >= 0 && filter < Brel::kSamplerStateCount)
    Gfx::SetSampler(0, Gfx::State().states.sampler[filter]);
}

// Initialize(texture, u, v, cellWidth, cellHeight, digitCount, spacing, zeroFill).
SQInteger NumberInitialize(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 9) return sq_throwerror(vm, "wrong number of parameters");
  Number* self = nullptr;
  if (Sqrat::ClassType<Number>::Native(vm, 1, self) != Sqrat::InstanceLookup::kFound)
    return sq_throwerror(vm, "this function isn't static");
  // Read as bound calls read them (bools count as 0 or 1, so zeroFill may be true or false).
  const Sqrat::Var<float> u(vm, 3), v(vm, 4), cellWidth(vm, 5), cellHeight(vm, 6);
  const Sqrat::Var<SQInteger> digitCount(vm, 7);
  const Sqrat::Var<float> spacing(vm, 8);
  const Sqrat::Var<SQInteger> zeroFill(vm, 9);
  if (Sqrat::Error::Occurred(vm)) return Sqrat::Error::Of(vm).Raise(vm);
  std::shared_ptr<Brel::D3D11Texture> texture;
  if (!DrawableSourceAt(vm, 2, texture)) return 0;
  // The primitive clamps the count to what its buffers hold.
  self->number.SetTexture(std::move(texture), u.value, v.value, cellWidth.value, cellHeight.value,
                          digitCount.value, spacing.value, std::uint8_t(zeroFill.value != 0));
  return 0;
}

// Initialize(font): any other object changes nothing.
SQInteger StringInitialize(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 2) return sq_throwerror(vm, "wrong number of parameters");
  String* self = nullptr;
  if (Sqrat::ClassType<String>::Native(vm, 1, self) != Sqrat::InstanceLookup::kFound)
    return sq_throwerror(vm, "this function isn't static");
  FontTexture* font = nullptr;
  if (Sqrat::ClassType<FontTexture>::Native(vm, 2, font) == Sqrat::InstanceLookup::kFound && font) {
    // An instance that only refers to its font (pushed by plain pointer) gives no owner to share.
    if (std::shared_ptr<FontTexture> shared = font->weak_from_this().lock())
      self->Initialize(std::move(shared));
  }
  return 0;
}

// The placed-quad bindings with Update and the sampler index.
template <class C, class Kind>
void BindFilteredQuad(Kind& kind) {
  BindPlacedQuad<C>(kind);
  kind.Func("Update", &C::Update).Var("filter", &C::filter);
}

}  // namespace

// ---- Number ----

void Number::Draw() {
  if (!visible) return;
  number.ResetTransform();
  number.Translate(-ox, -oy, 0);
  number.Scale(sx, sy, 1);
  number.Translate(ox, oy, 0);
  number.SetBlend(blend);
  if (Gfx::IsCreated()) BindFilter(filter);
  number.Draw(Brel::MatrixMultiply(Brel::MatrixTranslation(x, y, 0), world), {red, green, blue, alpha});
}

// ---- String ----

static_assert(String::kGlyphsPerDraw == Brel::kQuadListQuads,
              "a long text is drawn in runs of the quad list");

void String::Set(std::string_view text) {
  layout_.Clear();
  Add(text);
}

void String::Add(std::string_view text) {
  if (!font_) return;
  LayoutText(*font_, text, style_, layout_);
  dirty_ = true;
}

void String::SetSpace(float characterSpacing, float lineSpacing) {
  style_.characterSpacing = characterSpacing;
  style_.lineSpacing = lineSpacing;
}

bool String::Upload() {
  const std::uint32_t glyphs = layout_.glyphCount;
  constexpr std::uint32_t kQuadBytes = 4 * sizeof(GlyphVertex);
  if (!buffer_ || capacity_ < glyphs) {
    buffer_ = Gfx::CreateVertexBuffer(glyphs * kQuadBytes, sizeof(GlyphVertex), nullptr);
    capacity_ = buffer_ ? glyphs : 0;
    if (!buffer_) return false;
  }
  gpu::Context& context = Gfx::GetContext();
  const gpu::MappedSubresource mapped = context.Map(*buffer_->buffer, gpu::MapType::WriteDiscard);
  if (mapped.data == nullptr) return false;
  std::memcpy(mapped.data, layout_.vertices.data(), std::size_t(glyphs) * kQuadBytes);
  context.Unmap(*buffer_->buffer, {0, glyphs * kQuadBytes});
  dirty_ = false;
  return true;
}

void String::Draw() {
  if (!visible) return;
  using namespace Brel;
  layoutMatrix_ = style_.vertical ? MatrixRotationZ(kQuarterTurn) : MatrixIdentity();
  layoutMatrix_ = MatrixMultiply(layoutMatrix_, MatrixTranslation(-ox, -oy, 0));
  layoutMatrix_ = MatrixMultiply(layoutMatrix_, MatrixScaling(sx, sy, 1));
  layoutMatrix_ = MatrixMultiply(layoutMatrix_, MatrixTranslation(ox + x, oy + y, 0));
  if (layout_.glyphCount == 0 || !font_ || !Gfx::IsCreated()) return;
  if (dirty_ && !Upload()) return;
  const Graphics::Module& graphics = Graphics::State();
  const std::size_t vs = style_.gradation ? 3 : 2, ps = outline ? 7 : 6;
  if (vs >= graphics.vertexShaders.size() || ps >= graphics.pixelShaders.size()) return;
  BindFilter(filter);

  float constants[24];
  const MATRIX wvp = MatrixMultiply(MatrixMultiply(layoutMatrix_, world), CurrentViewProjection());
  std::memcpy(constants, wvp.m, sizeof wvp.m);
  const float colors[8] = {red, green, blue, alpha, red2, green2, blue2, alpha2};
  std::memcpy(constants + 16, colors, sizeof colors);
  const float edge[2] = {outlineThreshold, outlineScale};
  const D3D11Texture* const textures[] = {font_->Texture().get()};
  Gfx::Draw({.vertexShader = graphics.vertexShaders[vs].get(),
             .pixelShader = graphics.pixelShaders[ps].get(),
             .inputLayout = Gfx::State().shaders.Layout(BuiltinInputLayout::PositionColorUvw),
             .blend = blend,
             .textures = textures,
             .vertexConstants = {constants, sizeof constants},
             .pixelConstants = outline ? DrawBytes{edge, sizeof edge} : DrawBytes{},
             .vertexBuffer = buffer_.get(),
             .topology = gpu::PrimitiveTopology::TriangleList,
             .vertexCount = layout_.glyphCount * 4,
             .quadList = true});
}

void RegisterNumberClass(Sqrat::Table torvan) {
  Sqrat::Class<Number, Sqrat::SharedPoolAllocator<Number>> number(torvan.GetVM(), "Number");
  BindFilteredQuad<Number>(number);
  number.SquirrelFunc("Initialize", &NumberInitialize)
      .Func("SetUV", &Number::SetUV)
      .Func("SetValue", &Number::SetValue);
  torvan.Bind("Number", number);
}

void RegisterStringClass(Sqrat::Table torvan) {
  Sqrat::Class<String, Sqrat::SharedPoolAllocator<String>> string(torvan.GetVM(), "String");
  BindFilteredQuad<String>(string);
  string.SquirrelFunc("Initialize", &StringInitialize)
      .Func("Set", &String::Set)
      .Func("Add", &String::Add)
      .Func("SetSpace", &String::SetSpace)
      .Func("SetVertical", &String::SetVertical)
      .Func("SetGradation", &String::SetGradation)
      .Func("SetOutline", &String::SetOutline)
      .Var("red2", &String::red2)
      .Var("green2", &String::green2)
      .Var("blue2", &String::blue2)
      .Var("alpha2", &String::alpha2)
      .Var("outline_scale", &String::outlineScale)
      .Var("outline_threshold", &String::outlineThreshold)
      .Prop("width", &String::Width, &String::SetWidth)
      .Prop("height", &String::Height, &String::SetHeight);
  torvan.Bind("String", string);
}

}  // namespace Torvan
