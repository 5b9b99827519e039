#pragma once

// Filling a constant buffer for one draw: the engine's programs and the kinds with programs of their own
// write their constants through this.

#include "effects/runtime/gpu/buffers.h"
#include "render/device/d3d11_graphics.h"

#include <cstdint>
#include <memory>

namespace Ov {

// The GPU buffer of a constant buffer, or an empty pointer when there is none.
inline const std::shared_ptr<vemra::gpu::Buffer>& GpuBufferOf(const Halvex::CConstantBuffer* buffer) {
  static const std::shared_ptr<vemra::gpu::Buffer> kNone;
  return buffer != nullptr && buffer->buffer ? buffer->buffer->buffer : kNone;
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
    vemra::gpu::Context& context = Brel::D3D11Graphics::GetContext();
    context.Unmap(*buffer_, {0, std::uint32_t(sizeof(Layout))});
    // Rebinding the buffer already bound is a state change the context would pass on.
    if (context.Bound().vsConstantBuffers[0] != buffer_) context.SetVSConstantBuffer(0, buffer_);
    if (context.Bound().psConstantBuffers[0] != buffer_) context.SetPSConstantBuffer(0, buffer_);
  }
  cScopedMapCB(const cScopedMapCB&) = delete;
  cScopedMapCB& operator=(const cScopedMapCB&) = delete;

  Layout* operator->() { return mapped_ != nullptr ? mapped_ : &scratch_; }

 private:
  const std::shared_ptr<vemra::gpu::Buffer>& buffer_;
  Layout* mapped_ = nullptr;
  Layout scratch_{};
};

}  // namespace Ov
