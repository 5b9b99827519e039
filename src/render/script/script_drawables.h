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

#include <boost/signals2/connection.hpp>

#include "sqrat.h"

namespace Torvan {

class Rectangle {
 public:
  ~Rectangle() { connection_.disconnect(); }

  void Update() {}
  void ConnectRenderSlot(const DrawCommandRef& slot, int order);
  void DisconnectRenderSlot() { connection_.disconnect(); }
  void SetWorldTransform(const SqMatrix& matrix) { world = matrix; }
  void SetPosition(float left, float top, float right, float bottom);
  void SetColor(float a, float r, float g, float b);
  void Draw();

  Brel::MATRIX world = Brel::MatrixIdentity();
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float red = 1, green = 1, blue = 1, alpha = 1;
  int blend = 1;
  bool visible = true;

 private:
  boost::signals2::connection connection_;
};

class Sprite {
 public:
  ~Sprite() { connection_.disconnect(); }

  void Update() {}
  void SetUV(int u, int v, int w, int h) { sprite.SetUV(float(u), float(v), float(w), float(h)); }
  void ConnectRenderSlot(const DrawCommandRef& slot, int order);
  void DisconnectRenderSlot() { connection_.disconnect(); }
  void SetWorldTransform(const SqMatrix& matrix) { world = matrix; }
  void Draw();

  Brel::MATRIX world = Brel::MatrixIdentity();
  float x = 0, y = 0;
  float sx = 1, sy = 1;
  float ox = 0, oy = 0;
  float red = 1, green = 1, blue = 1, alpha = 1;
  int blend = 1;
  int filter = 1;
  int address = 2;
  bool visible = true;
  Brel::Sprite sprite;

 private:
  boost::signals2::connection connection_;
};

// Binds "Rectangle" and "Sprite" into `torvan`, each where the drawing module's registration order puts it.
void RegisterRectangleClass(Sqrat::Table torvan);
void RegisterSpriteClass(Sqrat::Table torvan);

}  // namespace Torvan
