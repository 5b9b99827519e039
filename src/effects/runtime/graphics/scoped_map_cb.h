#pragma once

// A constant buffer mapped whole for one fill, as the programs' draws need it.

#include <memory>
#include <optional>

#include "effects/runtime/gpu/buffers.h"
#include "render/device/d3d11_graphics.h"

namespace Ov {

// The GPU buffer inside a constant-buffer wrapper; a shared empty pointer for none.
inline const std::shared_ptr<vemra::gpu::Buffer>& GpuBufferOf(const Halvex::CConstantBuffer* buffer) {
  static const std::shared_ptr<vemra::gpu::Buffer> kNone;
  return buffer != nullptr && buffer->buffer ? buffer->buffer->buffer : kNone;
}

// Binds a constant buffer as vertex and pixel constant buffer 0; rebinding the buffer already bound is
// a state change the context would pass on, so that is left out.
inline void BindConstantsToSlot0(const std::shared_ptr<vemra::gpu::Buffer>& buffer) {
  vemra::gpu::Context& context = Brel::D3D11Graphics::GetContext();
  if (context.Bound().vsConstantBuffers[0] != buffer) context.SetVSConstantBuffer(0, buffer);
  if (context.Bound().psConstantBuffers[0] != buffer) context.SetPSConstantBuffer(0, buffer);
}

// Maps a constant buffer whole for writing; at scope end unmaps it and binds it as vertex and pixel
// constant buffer 0. When the buffer cannot be mapped the writes go to a scratch copy and nothing is bound.
template <class Layout>
class cScopedMapCB {
 public:
  explicit cScopedMapCB(const std::shared_ptr<vemra::gpu::Buffer>& buffer) : buffer_(buffer) {
    if (buffer_)
      mapped_ = static_cast<Layout*>(
          Brel::D3D11Graphics::GetContext().Map(*buffer_, vemra::gpu::MapType::WriteDiscard).data);
  }
  explicit cScopedMapCB(const Halvex::CConstantBuffer* buffer) : cScopedMapCB(GpuBufferOf(buffer)) {}
  ~cScopedMapCB() {
    if (mapped_ == nullptr) return;
    Brel::D3D11Graphics::GetContext().Unmap(*buffer_, {0, std::uint32_t(sizeof(Layout))});
    BindConstantsToSlot0(buffer_);
  }
  cScopedMapCB(const cScopedMapCB&) = delete;
  cScopedMapCB& operator=(const cScopedMapCB&) = delete;

  bool mapped() const { return mapped_ != nullptr; }
  Layout* operator->() {
    if (mapped_ != nullptr) return mapped_;
    if (!scratch_) scratch_.emplace();
    return &*scratch_;
  }
  Layout& operator*() { return *operator->(); }

 private:
  const std::shared_ptr<vemra::gpu::Buffer>& buffer_;
  Layout* mapped_ = nullptr;
  // Made only when the map failed: every draw maps one of these, and most never need it.
  std::optional<Layout> scratch_;
};

}  // namespace Ov
