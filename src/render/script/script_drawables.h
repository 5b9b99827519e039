#pragma once

// Torvan::Rectangle and Torvan::Sprite, the simplest drawables of the script API: a solid rectangle in
// pixels of the current render target, and a textured quad drawn with the current camera. Scripts set
// their fields as properties and place them in a command slot. Game thread only.
//
// Blend, filter and address values outside their tables are kept but bind nothing, so the state in
// force stays.

#include "host/math/matrix.h"
#include "host/script_api/sq_matrix.h"
#include "render/primitives/primitive.h"
#include "render/script/draw_command_slot.h"

#include "sqrat.h"

namespace Torvan {

class Rectangle : public SlotDrawable<Rectangle> {
 public:
  void Update() {}
  void SetWorldTransform(const SqMatrix& matrix) { world = matrix; }
  void SetPosition(float left, float top, float right, float bottom);
  void SetColor(float a, float r, float g, float b);
  void Draw();

  Brel::MATRIX world = Brel::MatrixIdentity();
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float red = 1, green = 1, blue = 1, alpha = 1;
  int blend = 1;
  bool visible = true;
};

// What the sprite-like drawables share: the world transform (their draw's parent), the placement
// (scaled about (ox, oy), then moved by (x, y)), colour, blend and visibility.
struct PlacedQuad {
  void SetWorldTransform(const SqMatrix& matrix) { world = matrix; }
  // Translation (-ox, -oy), scaling (sx, sy), translation (ox + x, oy + y), multiplied out.
  Brel::MATRIX Placement() const;

  Brel::MATRIX world = Brel::MatrixIdentity();
  float x = 0, y = 0;
  float sx = 1, sy = 1;
  float ox = 0, oy = 0;
  float red = 1, green = 1, blue = 1, alpha = 1;
  int blend = 1;
  bool visible = true;
};

class Sprite : public PlacedQuad, public SlotDrawable<Sprite> {
 public:
  void Update() {}
  void SetUV(int u, int v, int w, int h) { sprite.SetUV(float(u), float(v), float(w), float(h)); }
  void Draw();

  int filter = 1;
  int address = 2;
  Brel::Sprite sprite;
};

// Binds a drawable derived from PlacedQuad with its slot methods and the shared fields as properties.
template <class C, class Kind>
void BindPlacedQuad(Kind& kind) {
  BindDrawable<C>(kind);
  kind.Func("SetWorldTransform", &C::SetWorldTransform)
      .Var("x", &C::x)
      .Var("y", &C::y)
      .Var("ox", &C::ox)
      .Var("oy", &C::oy)
      .Var("sx", &C::sx)
      .Var("sy", &C::sy)
      .Var("alpha", &C::alpha)
      .Var("red", &C::red)
      .Var("green", &C::green)
      .Var("blue", &C::blue)
      .Var("blend", &C::blend)
      .Var("visible", &C::visible);
}

// Binds "Rectangle" and "Sprite" into `torvan`, each where the drawing module's registration order puts it.
void RegisterRectangleClass(Sqrat::Table torvan);
void RegisterSpriteClass(Sqrat::Table torvan);

}  // namespace Torvan
