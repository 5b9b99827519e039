#include "render/script/script_render_target.h"

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/d3d11_graphics.h"
#include "render/script/script_texture.h"

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

// Sides the texture's 16-bit size fields and the device's limit both hold.
constexpr int kMaxSide = 16384;

}  // namespace

void RenderTarget::DropTarget() {
  if (target && Gfx::IsCreated() && Gfx::State().currentRenderTarget == target.get()) {
    const std::shared_ptr<Brel::D3D11RenderTarget> saved = saved_.lock();
    Gfx::SetRenderTarget(saved ? saved.get() : Gfx::State().backBuffer.get());
  }
  saved_.reset();
  target.reset();
}

void RenderTarget::Create(int newWidth, int newHeight) {
  width = newWidth;
  height = newHeight;
  DropTarget();
  if (!Gfx::IsCreated() || newWidth < 1 || newHeight < 1 || newWidth > kMaxSide || newHeight > kMaxSide)
    return;
  target = Gfx::CreateRenderTarget(std::uint32_t(newWidth), std::uint32_t(newHeight));
}

void RenderTarget::SetRenderTarget() {
  if (target) Gfx::SetRenderTarget(target.get());
}

void RenderTarget::ConnectRenderSlot(const DrawCommandRef& slot, int order, bool begin) {
  if (begin)
    Torvan::ConnectRenderSlot(beginConnection_, slot, order, DrawCallOf<&RenderTarget::Begin>(*this));
  else
    Torvan::ConnectRenderSlot(endConnection_, slot, order, DrawCallOf<&RenderTarget::End>(*this));
}

void RenderTarget::Begin() {
  if (!target || !Gfx::IsCreated()) return;
  Brel::D3D11RenderTarget* current = Gfx::State().currentRenderTarget;
  saved_ = current ? current->weak_from_this() : std::weak_ptr<Brel::D3D11RenderTarget>();
  Gfx::SetRenderTarget(target.get());
}

void RenderTarget::End() {
  const std::shared_ptr<Brel::D3D11RenderTarget> saved = saved_.lock();
  saved_.reset();
  if (saved && Gfx::IsCreated()) Gfx::SetRenderTarget(saved.get());
}

void RegisterRenderTargetClass(Sqrat::Table table) {
  Sqrat::Class<RenderTarget, Sqrat::SharedPoolAllocator<RenderTarget>> renderTarget(table.GetVM(),
                                                                                    "RenderTarget");
  renderTarget.Func("Create", &RenderTarget::Create)
      .Func("Save", &RenderTarget::Save)
      .Func("SetRenderTarget", &RenderTarget::SetRenderTarget)
      .Func("ConnectRenderSlot", &RenderTarget::ConnectRenderSlot);
  table.Bind("RenderTarget", renderTarget);
}

bool DrawableSourceAt(HSQUIRRELVM vm, SQInteger idx, std::shared_ptr<Brel::D3D11Texture>& texture) {
  Texture* holder = nullptr;
  if (Sqrat::ClassType<Texture>::Native(vm, idx, holder) == Sqrat::InstanceLookup::kFound && holder) {
    texture = holder->texture;
    return true;
  }
  RenderTarget* target = nullptr;
  if (Sqrat::ClassType<RenderTarget>::Native(vm, idx, target) == Sqrat::InstanceLookup::kFound && target) {
    texture = target->target;
    return true;
  }
  return false;
}

}  // namespace Torvan
