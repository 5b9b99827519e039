#pragma once

// Torvan::RenderTarget: an off-screen texture that scripts draw part of the scene into. Its begin
// function, placed in a command slot, makes the texture current; its end function puts back the target
// that was current before. Sprites and filters then take the texture as their source.
//
// A render target that has no texture (never created, or its creation failed) changes nothing: its
// begin and end functions and SetRenderTarget leave drawing in the current target. The target saved
// by the begin function is held weakly, so one released before the end function runs is not restored.
// A render target dropped or created again while its texture is current hands drawing back to the
// saved target, or the back buffer.
// Game thread only.

#include "render/device/gpu_textures.h"
#include "render/script/draw_command_slot.h"

#include <memory>

#include "sqrat.h"

namespace Torvan {

class RenderTarget {
 public:
  ~RenderTarget() { DropTarget(); }

  void Create(int width, int height);
  void Save(const char*) {}
  void SetRenderTarget();
  void ConnectRenderSlot(const DrawCommandRef& slot, int order, bool begin);
  void Begin();
  void End();

  int width = 0;
  int height = 0;
  std::shared_ptr<Brel::D3D11RenderTarget> target;

 private:
  // Drops the texture; while it is current, drawing moves to the saved target, else the back buffer,
  // so that the module never keeps a target that may be gone.
  void DropTarget();

  SlotConnection beginConnection_;
  SlotConnection endConnection_;
  std::weak_ptr<Brel::D3D11RenderTarget> saved_;
};

// The texture a drawable takes as its source from the script value at `idx`: a Texture's, or a
// RenderTarget's live texture (drawn as it is at each frame, not copied). False for anything else.
bool DrawableSourceAt(HSQUIRRELVM vm, SQInteger idx, std::shared_ptr<Brel::D3D11Texture>& texture);

// Binds "RenderTarget" into `table` (`torvan` of the main machine, or the drawing machine's root).
void RegisterRenderTargetClass(Sqrat::Table table);

}  // namespace Torvan
