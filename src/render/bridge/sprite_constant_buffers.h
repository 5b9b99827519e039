#pragma once

// The layout library's sprite constant buffers: one 64-byte block of constants kept in the object and
// uploaded into a default-usage GPU buffer, bound to slot 0 of the pixel or the vertex stage.
//
// The GPU buffer is made at the first Update. A buffer that cannot be made is not uploaded, Update tries
// to make it again the next time, and Apply binds a null buffer to its stage meanwhile.

#include <cstdint>
#include <type_traits>

#include "render/bridge/layout_device_set.h"

namespace Qel {

// The sprite constants: 64 bytes whose meaning the layout library's shaders give.
struct ConstantBufferSprite {
  float values[16] = {};
};
static_assert(sizeof(ConstantBufferSprite) == 64);

template <class Constants>
class DXConstantBuffer {
  static_assert(std::is_trivially_copyable_v<Constants> && sizeof(Constants) % 16 == 0,
                "constant buffers are whole 16-byte registers of plain data");

 public:
  // Makes the GPU buffer when there is none yet, then uploads `constants` into it.
  void Update(gpu::Device& device, gpu::Context& context) {
    if (!created_) {
      const gpu::BufferDesc desc{.byteWidth = sizeof(Constants),
                                 .usage = gpu::Usage::Default,
                                 .bindFlags = gpu::BindConstantBuffer,
                                 .cpuAccess = gpu::CpuAccessNone};
      buffer_ = device.CreateBuffer(desc, nullptr);
      created_ = buffer_ != nullptr;
      if (!created_) return;
    }
    context.UpdateBuffer(*buffer_, &constants);
  }

  bool Created() const { return created_; }
  const com_ptr<gpu::Buffer>& Buffer() const { return buffer_; }

  Constants constants{};

 protected:
  com_ptr<gpu::Buffer> buffer_;
  bool created_ = false;
};

template <class Constants>
class DXPixelShaderCB : public DXConstantBuffer<Constants> {
 public:
  // Update, then bind the buffer to slot 0 of the pixel stage. Always 0.
  int Apply(gpu::Device& device, gpu::Context& context) {
    this->Update(device, context);
    context.SetPSConstantBuffer(0, this->buffer_);
    return 0;
  }

  com_ptr<gpu::PixelShader> shader;
};

template <class Constants>
class DXVertexShaderCB : public DXConstantBuffer<Constants> {
 public:
  // Update, then bind the buffer to slot 0 of the vertex stage. Always 0.
  int Apply(gpu::Device& device, gpu::Context& context) {
    this->Update(device, context);
    context.SetVSConstantBuffer(0, this->buffer_);
    return 0;
  }

  com_ptr<gpu::VertexShader> shader;
  com_ptr<gpu::InputLayout> inputLayout;
};

}  // namespace Qel
