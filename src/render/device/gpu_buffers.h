#pragma once

// Vertex, index and constant buffers as the engine holds them (std::shared_ptr owners of GPU buffers).

#include "platform/gpu/device.h"

#include <cstdint>
#include <memory>

namespace Brel {

namespace gpu = vemra::gpu;

class D3D11BufferBase {
 public:
  virtual ~D3D11BufferBase() = default;
  std::shared_ptr<gpu::Buffer> buffer;
};

class D3D11VertexBuffer : public D3D11BufferBase {
 public:
  std::uint32_t stride = 0;  // bytes per vertex; rewritten by every reservation of the shared buffer
};

// 16-bit indices.
class D3D11IndexBuffer : public D3D11BufferBase {};

class D3D11ConstantBuffer : public D3D11BufferBase {};

}  // namespace Brel
