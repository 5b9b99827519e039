#pragma once

// Torvan::Number and Torvan::String, the text-like drawables of the script API: an integer as digit
// cells cut from a texture (through Brel::Number), and a CP932 string laid out with a FontTexture
// (render/script/text_layout.h). Both follow the drawing classes: placement, colour, blend and filter
// fields, a world transform and a render function connected to a command slot. Game thread only.
//
// Filter values index the sampler table directly; blend and filter outside their tables bind nothing.

#include "host/math/matrix.h"
#include "render/device/gpu_buffers.h"
#include "render/primitives/generated_primitives.h"
#include "render/script/draw_command_slot.h"
#include "render/script/script_drawables.h"
#include "render/script/font_texture.h"
#include "render/script/text_layout.h"

#include <memory>
#include <string_view>

#include "sqrat.h"

namespace Torvan {

class Number : public PlacedQuad, public SlotDrawable<Number> {
 public:
  void Update() {}
  void SetUV(float u, float v, float cw, float ch) { number.SetUV(u, v, cw, ch); }
  void SetValue(int value) { number.SetValue(value); }
  void Draw();

  int filter = 1;
  Brel::Number number;
};

class String : public PlacedQuad, public SlotDrawable<String> {
 public:
  // Text beyond this many glyphs is drawn in further runs of the shared quad index list.
  static constexpr std::uint32_t kGlyphsPerDraw = 4096;

  void Initialize(std::shared_ptr<FontTexture> font) { font_ = std::move(font); }
  void Update() {}
  // Without a font nothing is laid out.
  void Set(std::string_view text);
  void Add(std::string_view text);
  void SetSpace(float characterSpacing, float lineSpacing);
  void SetVertical(bool on) { style_.vertical = on; }
  void SetGradation(bool on) { style_.gradation = on; }
  void SetOutline(bool on) { outline = on; }
  void Draw();

  // The extent of the laid-out text; a script may write it, and the next Add grows it from there.
  float Width() const { return layout_.width; }
  float Height() const { return layout_.height; }
  void SetWidth(float width) { layout_.width = width; }
  void SetHeight(float height) { layout_.height = height; }
  bool Vertical() const { return style_.vertical; }
  bool Gradation() const { return style_.gradation; }
  const TextLayout& Layout() const { return layout_; }
  const std::shared_ptr<FontTexture>& Font() const { return font_; }
  const Brel::MATRIX& LayoutMatrix() const { return layoutMatrix_; }
  std::uint32_t BufferCapacity() const { return capacity_; }

  float red2 = 1, green2 = 1, blue2 = 1, alpha2 = 1;
  int filter = 1;
  bool outline = false;
  float outlineThreshold = 0;
  float outlineScale = 2.0f;

 private:
  // Grows the GPU buffer to the glyph count when smaller and writes every vertex; false when the
  // buffer cannot be had.
  bool Upload();

  Brel::MATRIX layoutMatrix_ = Brel::MatrixIdentity();
  TextStyle style_;
  TextLayout layout_;
  bool dirty_ = false;
  std::shared_ptr<FontTexture> font_;
  std::shared_ptr<Brel::D3D11VertexBuffer> buffer_;
  std::uint32_t capacity_ = 0;  // glyphs the GPU buffer holds
};

// Bind "Number" and "String" into `torvan`, each where the drawing module's registration order puts it.
void RegisterNumberClass(Sqrat::Table torvan);
void RegisterStringClass(Sqrat::Table torvan);

}  // namespace Torvan
