#include "render/script/script_drawables.h"

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/d3d11_graphics.h"
#include "render/script/script_texture.h"

namespace Torvan {

namespace Graphics = Brel::D3D11Graphics;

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

void Rectangle::ConnectRenderSlot(const DrawCommandRef& slot, int order) {
  Torvan::ConnectRenderSlot(connection_, slot, order,
                            DrawCall{[](void* self) { static_cast<Rectangle*>(self)->Draw(); }, this});
}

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
  if (!visible || !(alpha > 0) || !Graphics::IsCreated()) return;
  float ax = x0, ay = y0, bx = x1, by = y1;
  TransformPoint(world, ax, ay);
  TransformPoint(world, bx, by);
  if (blend >= 0 && blend < Brel::kBlendStateCount) Graphics::SetBlendState(blend);
  Graphics::DrawRect({red, green, blue, alpha}, ax, ay, bx, by);
}

void Sprite::ConnectRenderSlot(const DrawCommandRef& slot, int order) {
  Torvan::ConnectRenderSlot(connection_, slot, order,
                            DrawCall{[](void* self) { static_cast<Sprite*>(self)->Draw(); }, this});
}

void Sprite::Draw() {
  if (!visible) return;
  // translation(-ox, -oy) x scaling(sx, sy) x translation(ox + x, oy + y) written out: the products'
  // other terms are exact zeros and ones, so this is the matrix the three multiplications give.
  Brel::MATRIX transform = Brel::MatrixIdentity();
  transform.m[0][0] = sx;
  transform.m[1][1] = sy;
  transform.m[3][0] = -ox * sx + (ox + x);
  transform.m[3][1] = -oy * sy + (oy + y);
  sprite.SetTransform(transform);
  sprite.SetBlend(blend);
  if (filter >= 0 && filter <= 1 && address >= 0 && address <= 2 && Graphics::IsCreated())
    Graphics::SetSampler(0, Graphics::State().states.sampler[filter + address * 2]);
  sprite.Draw(world, {red, green, blue, alpha});
}

namespace {

// Initialize(texture, x, y, w, h): a first argument of another kind changes nothing.
SQInteger SpriteInitialize(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 6) return sq_throwerror(vm, "wrong number of parameters");
  Sprite* self = nullptr;
  if (Sqrat::ClassType<Sprite>::Native(vm, 1, self) != Sqrat::InstanceLookup::kFound)
    return sq_throwerror(vm, "this function isn't static");
  SQInteger rect[4] = {};
  for (int i = 0; i < 4; ++i) {
    const SQObjectType type = sq_gettype(vm, 3 + i);
    if (type != OT_INTEGER && type != OT_FLOAT) return sq_throwerror(vm, "wrong type (integer expected)");
    sq_getinteger(vm, 3 + i, &rect[i]);
  }
  Texture* texture = nullptr;
  if (Sqrat::ClassType<Texture>::Native(vm, 2, texture) == Sqrat::InstanceLookup::kFound)
    self->sprite.SetTexture(texture->texture, float(rect[0]), float(rect[1]), float(rect[2]), float(rect[3]));
  return 0;
}

template <class C, class Kind>
void BindColourAndPlace(Kind& kind) {
  kind.Func("Update", &C::Update)
      .Func("ConnectRenderSlot", &C::ConnectRenderSlot)
      .Func("DisconnectRenderSlot", &C::DisconnectRenderSlot)
      .Var("alpha", &C::alpha)
      .Var("red", &C::red)
      .Var("green", &C::green)
      .Var("blue", &C::blue)
      .Var("blend", &C::blend)
      .Var("visible", &C::visible);
}

}  // namespace

void RegisterRectangleClass(Sqrat::Table torvan) {
  Sqrat::Class<Rectangle, Sqrat::SharedPoolAllocator<Rectangle>> rectangle(torvan.GetVM(), "Rectangle");
  BindColourAndPlace<Rectangle>(rectangle);
  rectangle.Func("SetPosition", &Rectangle::SetPosition)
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
  BindColourAndPlace<Sprite>(sprite);
  sprite.SquirrelFunc("Initialize", &SpriteInitialize)
      .Func("SetUV", &Sprite::SetUV)
      .Func("SetWorldTransform", &Sprite::SetWorldTransform)
      .Var("x", &Sprite::x)
      .Var("y", &Sprite::y)
      .Var("ox", &Sprite::ox)
      .Var("oy", &Sprite::oy)
      .Var("sx", &Sprite::sx)
      .Var("sy", &Sprite::sy)
      .Var("filter", &Sprite::filter)
      .Var("address", &Sprite::address);
  torvan.Bind("Sprite", sprite);
}

}  // namespace Torvan
