#pragma once

// The objects a Device makes. They are held by std::shared_ptr; a context keeps what is bound to it
// alive. An object belongs to the device that made it and may only be used with that device's context.
// Every object keeps the description it was made from, so that backends and callers can read it back.

#include "platform/gpu/gpu_types.h"

#include <memory>
#include <vector>

namespace vemra::gpu {

// An object made from a description it keeps; backends derive their own classes from these.
template <class DescType>
class Described {
 public:
  explicit Described(DescType desc) : desc_(std::move(desc)) {}
  virtual ~Described() = default;
  const DescType& Desc() const { return desc_; }

 protected:
  DescType desc_;
};

class Buffer : public Described<BufferDesc> {
  using Described::Described;
};

// Desc().mipLevels is resolved (never 0).
class Texture2D : public Described<Texture2DDesc> {
  using Described::Described;
};

// A view of a texture, keeping the texture alive. Shader-resource views also select the mips a shader
// may read; their Desc() is resolved against the texture, so the mip range lies inside it.
template <class DescType>
class TextureView : public Described<DescType> {
 public:
  TextureView(std::shared_ptr<Texture2D> texture, DescType desc = {})
      : Described<DescType>(std::move(desc)), texture_(std::move(texture)) {}
  const std::shared_ptr<Texture2D>& Texture() const { return texture_; }

 private:
  std::shared_ptr<Texture2D> texture_;
};

struct NoViewDesc {};

class ShaderResourceView : public TextureView<ShaderResourceViewDesc> {
  using TextureView::TextureView;
};
class RenderTargetView : public TextureView<NoViewDesc> {
  using TextureView::TextureView;
};
class DepthStencilView : public TextureView<NoViewDesc> {
  using TextureView::TextureView;
};

// State objects are plain descriptions: backends translate them when they are bound.
class BlendState : public Described<BlendDesc> {
  using Described::Described;
};
class RasterizerState : public Described<RasterizerDesc> {
  using Described::Described;
};
class DepthStencilState : public Described<DepthStencilDesc> {
  using Described::Described;
};
class SamplerState : public Described<SamplerDesc> {
  using Described::Described;
};
class VertexShader : public Described<VertexShaderDesc> {
  using Described::Described;
};
class PixelShader : public Described<PixelShaderDesc> {
  using Described::Described;
};

// Vertex attributes, checked at creation against the input signature of a vertex shader: every
// input of that shader is fed by exactly one element. Shaders with the same signature can use it.
class InputLayout {
 public:
  InputLayout(std::vector<InputElement> elements, std::vector<ShaderInput> signature)
      : elements_(std::move(elements)), signature_(std::move(signature)) {}
  const std::vector<InputElement>& Elements() const { return elements_; }
  const std::vector<ShaderInput>& Signature() const { return signature_; }

 private:
  std::vector<InputElement> elements_;
  std::vector<ShaderInput> signature_;
};

}  // namespace vemra::gpu
