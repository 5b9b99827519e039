#include "effects/runtime/gpu/buffers.h"

namespace Halvex {

namespace Gfx = Brel::D3D11Graphics;

namespace {

std::shared_ptr<Brel::D3D11BufferBase> MakeBuffer(std::uint32_t kind, const void* data, std::uint32_t size) {
  switch (kind) {
    case kBindVertex: return Gfx::CreateVertexBuffer(size, 1, data);
    case kBindIndex: return Gfx::CreateIndexBuffer(size, data);
    default: return Gfx::CreateConstantBuffer(size, data);
  }
}

}  // namespace

CTemporaryBuffer::CTemporaryBuffer(std::uint32_t kind, std::uint32_t capacityBytes)
    : size(capacityBytes), capacity(capacityBytes) {
  bindKind = kind;
  buffer = MakeBuffer(kind, nullptr, capacityBytes);
}

std::shared_ptr<CConstantBuffer> CreateConstantBuffer(std::uint32_t size) {
  auto result = std::make_shared<CConstantBuffer>();
  result->bindKind = kBindConstant;
  result->size = size;
  result->buffer = Gfx::CreateConstantBuffer(size, nullptr);
  return result;
}

std::shared_ptr<CImmutableBuffer> CreateImmutableBuffer(std::uint32_t kind, const void* data,
                                                        std::uint32_t size) {
  auto result = std::make_shared<CImmutableBuffer>();
  result->bindKind = kind;
  result->size = size;
  result->buffer = MakeBuffer(kind, data, size);
  return result;
}

}  // namespace Halvex
