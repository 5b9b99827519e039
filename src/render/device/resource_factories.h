#pragma once

// Factories for the engine's GPU objects on the module's device. Each returns an empty pointer when
// the device refuses the creation (no message), except CreateInputLayout, whose object always exists.

#include "render/device/gpu_buffers.h"
#include "render/device/gpu_shaders.h"
#include "render/device/gpu_textures.h"

#include <cstdint>
#include <memory>

namespace Brel::D3D11Graphics {

// R8G8B8A8 colour target, usable as a texture (one mip). Wider or taller than the back buffer's
// depth-stencil, it gets one of its own size.
std::shared_ptr<D3D11RenderTarget> CreateRenderTarget(std::uint32_t width, std::uint32_t height);

// With initial data the buffer is immutable; without, dynamic and writable through map.
std::shared_ptr<D3D11VertexBuffer> CreateVertexBuffer(std::uint32_t bytes, std::uint32_t stride,
                                                      const void* data);
std::shared_ptr<D3D11IndexBuffer> CreateIndexBuffer(std::uint32_t bytes, const void* data);
std::shared_ptr<D3D11ConstantBuffer> CreateConstantBuffer(std::uint32_t bytes, const void* data);

std::shared_ptr<D3D11VertexShader> CreateVertexShader(const gpu::VertexShaderDesc& desc);
std::shared_ptr<D3D11PixelShader> CreatePixelShader(const gpu::PixelShaderDesc& desc);

// The layout is made only when the table has as many elements as the shader has inputs and element i
// names the semantic of input i (in order, case-sensitive; semantic indices are the device's to match).
// At most kMaxInputElements elements; unknown format or semantic codes make no layout.
std::shared_ptr<D3D11InputLayout> CreateInputLayout(const InputElementRecord* table, std::uint32_t count,
                                                    const D3D11VertexShader& shader);

}  // namespace Brel::D3D11Graphics
