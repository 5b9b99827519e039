#pragma once

// The effects engine's GPU buffers: thin shared wrappers over the render module's buffers that add a
// bind kind and a size, and for the per-frame pools a chain link. A creation the device refuses leaves
// the inner buffer empty; the wrapper still exists.

#include "render/device/d3d11_graphics.h"

#include <cstdint>
#include <memory>

namespace Halvex {

enum BindKind : std::uint32_t { kBindVertex = 0, kBindIndex = 1, kBindConstant = 2 };

class CBufferTypes {
 public:
  virtual ~CBufferTypes() = default;
};

class CBufferBase : public CBufferTypes {
 public:
  // The GPU buffer itself, null when the device refused it.
  vemra::gpu::Buffer* gpuBuffer() const { return buffer ? buffer->buffer.get() : nullptr; }

  std::uint32_t bindKind = kBindVertex;
  std::shared_ptr<Brel::D3D11BufferBase> buffer;
};

// Dynamic, rewritten whole with each map.
class CConstantBuffer : public CBufferBase {
 public:
  std::uint32_t size = 0;
};

class CImmutableBuffer : public CBufferBase {
 public:
  std::uint32_t size = 0;
};

// A dynamic buffer of a pool's chain; the pool owns the chain through `next` and frees it.
class CTemporaryBuffer : public CBufferBase {
 public:
  CTemporaryBuffer(std::uint32_t kind, std::uint32_t capacity);
  CTemporaryBuffer(const CTemporaryBuffer&) = delete;
  CTemporaryBuffer& operator=(const CTemporaryBuffer&) = delete;

  std::uint32_t size = 0;
  std::uint32_t capacity = 0;
  CTemporaryBuffer* next = nullptr;
};

std::shared_ptr<CConstantBuffer> CreateConstantBuffer(std::uint32_t size);
// Kind 0 vertex (stride 1), 1 index, anything else constant; immutable when data is given.
std::shared_ptr<CImmutableBuffer> CreateImmutableBuffer(std::uint32_t kind, const void* data,
                                                        std::uint32_t size);

}  // namespace Halvex
