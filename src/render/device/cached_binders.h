#pragma once

// The module's binders for the state the bound-state cache tracks (render/state/bound_state_cache.h).
// Every cached binder compares before it binds: when the entry already holds the object nothing
// happens, else the entry is stored and the context called. After ResetStateCache the first bind of
// each slot always reaches the context, a null one included. Code that binds through the context
// directly must call ResetStateCache afterwards.

#include "platform/gpu/device.h"
#include "render/device/gpu_shaders.h"
#include "render/device/gpu_textures.h"

#include <cstdint>
#include <memory>

namespace Brel::D3D11Graphics {

// Forgets input layout, shaders, textures, samplers and the blend index. The current render target
// and the depth flags stay.
void ResetStateCache();

// Cached binders. A null object binds nothing to the stage (a null layout, shader or view).
void SetInputLayout(const D3D11InputLayout* layout);
// What SetInputLayout(layout) would bind, now recorded as bound, for the caller to bind in its place
// (gpu::QuadDraw); null when the cache holds it already.
const std::shared_ptr<gpu::InputLayout>* TakeInputLayout(const D3D11InputLayout* layout);
void SetVertexShader(const D3D11VertexShader* shader);
void SetPixelShader(const D3D11PixelShader* shader);
// Pixel-stage texture slot 0-7; other slots are ignored.
void SetTexture(const D3D11Texture* texture, std::uint32_t slot);
// Pixel-stage sampler slot 0-7, usually an entry of the sampler table; other slots are ignored.
void SetSampler(std::uint32_t slot, const std::shared_ptr<gpu::SamplerState>& sampler);
// Blend-table entry 0-6 with blend factor (1, 1, 1, 1) and sample mask 0xFFFFFFFF; others are ignored.
void SetBlendState(int index);

// Depth-flags bit 0 (test) and bit 1 (write). Each binds depth-stencil entry [1 + stencil set][flags & 3]
// when flags bit 2 (stencil active) is set, else [0][flags & 3], with stencil reference 0.
void SetZTest(bool on);
void SetZWrite(bool on);

}  // namespace Brel::D3D11Graphics
