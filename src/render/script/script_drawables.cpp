#include "render/script/script_drawables.h"

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/d3d11_graphics.h"
#include "render/script/script_render_target.h"
#include "render/script/script_texture.h"

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

// A point (z 0, w 1) through `m` in the row-vector convention, divided by the resulting w.
void TransformPoint(const Brel::MATRIX& m, float& px, float& py) {
  const float x = px * m.m[0][0] + py * m.m[1][0] + m.m[3][0];
  const float y = px * m.m[0][1] + py * m.m[1][1] + m.m[3][1];
  const float w = px * m.m[0][3] + py * m.m[1][3] + m.m[3][3];
  px = w != 0 ? x / w : x;
  py = w != 0 ? y / w : y;
}

}  // namespace

void Rectangle::SetPosition(float left, float top, float right, float bottom) {
  x0 = left;
  y0 = top;
  x1 = right;
  y1 = bottom;
}

void Rectangle::SetColor(float a, float r, float g, float b) {
  alpha = a;
  red = r;
  green = g;
  blue = b;
}

void Rectangle::Draw() {
  if (!visible || !(alpha > 0) || !Gfx::IsCreated()) return;
  float ax = x0, ay = y0, bx = x1, by = y1;
  TransformPoint(world, ax, ay);
  TransformPoint(world, bx, by);
  if (blend >= 0 && blend < Brel::kBlendStateCount) Gfx::SetBlendState(blend);
  Gfx::DrawRect({red, green, blue, alpha}, ax, ay, bx, by);
}

Brel::MATRIX PlacedQuad::Placement() const {
  // translation(-ox, -oy) x scaling(sx, sy) x translation(ox + x, oy + y) written out: the products'
  // other terms are exact zeros and ones, so this is the matrix the three multiplications give.
  Brel::MATRIX placement = Brel::MatrixIdentity();
  placement.m[0][0] = sx;
  placement.m[1][1] = sy;
  placement.m[3][0] = -ox * sx + (ox + x);
  placement.m[3][1] = -oy * sy + (oy + y);
  return placement;
}

void Sprite::Draw() {
  if (!visible) return;
  sprite.SetTransform(Placement());
  sprite.SetBlend(blend);
  if (filter >= 0 && filter <= 1 && address >= 0 && address <= 2 && Gfx::IsCreated())
    Gfx::SetSampler(0, Gfx::State().states.sampler[filter + address * 2]);
  sprite.Draw(world, {red, green, blue, alpha});
}

namespace {

// Initialize(source, x, y, w, h): a Texture, or a RenderTarget whose texture is drawn as it is at each
// draw; a first argument of another kind changes nothing.
SQInteger SpriteInitialize(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 6) return sq_throwerror(vm, "wrong number of parameters");
  Sprite* self = nullptr;
  if (Sqrat::ClassType<Sprite>::Native(vm, 1, self) != Sqrat::InstanceLookup::kFound)
    return sq_throwerror(vm, "this function isn't static");
  // Read as bound calls read integers: floats truncated, bools as 0 or 1, anything else an error.
  const Sqrat::Var<SQInteger> u(vm, 3), v(vm, 4), w(vm, 5), h(vm, 6);
  if (Sqrat::Error::Occurred(vm)) return Sqrat::Error::Of(vm).Raise(vm);
  std::shared_ptr<Brel::D3D11Texture> source;
  if (!DrawableSourceAt(vm, 2, source)) return 0;
  self->sprite.SetTexture(std::move(source), float(u.value), float(v.value), float(w.value), float(h.value));
  return 0;
}

}  // namespace

void RegisterRectangleClass(Sqrat::Table torvan) {
  Sqrat::Class<Rectangle, Sqrat::SharedPoolAllocator<Rectangle>> rectangle(torvan.GetVM(), "Rectangle");
  rectangle.Func("Update", &Rectangle::Update);
  BindDrawable<Rectangle>(rectangle);
  rectangle.Var("alpha", &Rectangle::alpha)
      .Var("red", &Rectangle::red)
      .Var("green", &Rectangle::green)
      .Var("blue", &Rectangle::blue)
      .Var("blend", &Rectangle::blend)
      .Var("visible", &Rectangle::visible)
      .Func("SetPosition", &Rectangle::SetPosition)
      .Func("SetColor", &Rectangle::SetColor)
      .Func("SetWorldTransform", &Rectangle::SetWorldTransform)
      .Var("x0", &Rectangle::x0)
      .Var("y0", &Rectangle::y0)
      .Var("x1", &Rectangle::x1)
      .Var("y1", &Rectangle::y1);
  torvan.Bind("Rectangle", rectangle);
}

void RegisterSpriteClass(Sqrat::Table torvan) {
  Sqrat::Class<Sprite, Sqrat::SharedPoolAllocator<Sprite>> sprite(torvan.GetVM(), "Sprite");
  BindPlacedQuad<Sprite>(sprite);
  sprite.Func("Update", &Sprite::Update)
      .SquirrelFunc("Initialize", &SpriteInitialize)
      .Func("SetUV", &Sprite::SetUV)
      .Var("filter", &Sprite::filter)
      .Var("address", &Sprite::address);
  torvan.Bind("Sprite", sprite);
}

}  // namespace Torvan
