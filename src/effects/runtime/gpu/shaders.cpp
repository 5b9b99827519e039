#include "effects/runtime/gpu/shaders.h"

namespace Halvex {

namespace Gfx = Brel::D3D11Graphics;

std::string WithDefines(const std::string& source, const std::string& defines) {
  const std::size_t lineEnd = source.find('\n');
  if (lineEnd == std::string::npos) return source;
  return source.substr(0, lineEnd + 1) + defines + "#line 2\n" + source.substr(lineEnd + 1);
}

namespace {

std::shared_ptr<CVertexShader> MakeVertexShader(const vemra::gpu::VertexShaderDesc& desc,
                                                const CInputLayoutData* set) {
  auto data = std::make_shared<CVertexShaderData>();
  data->shader = Gfx::CreateVertexShader(desc);
  auto layout = std::make_shared<CInputLayout>();
  layout->shaderData = data;
  if (set != nullptr && data->shader) {
    for (std::uint32_t f = 0; f < set->count; ++f) {
      const VertexFormatTable& table = set->tables[f];
      layout->layouts.push_back(Gfx::CreateInputLayout(table.elements, table.count, *data->shader));
    }
  } else if (set != nullptr) {
    layout->layouts.resize(set->count);
  }
  layout->count = std::uint32_t(layout->layouts.size());
  auto shader = std::make_shared<CVertexShader>();
  shader->data = std::move(data);
  shader->inputLayout = std::move(layout);
  return shader;
}

}  // namespace

std::shared_ptr<CShader> CreateShader(const ShaderDescription& description, const CInputLayoutData* layouts) {
  auto shader = std::make_shared<CShader>();
  shader->vertexShader = MakeVertexShader(description.vertex, layouts);

  std::vector<std::shared_ptr<CPixelShaderData>> programs;
  for (std::uint32_t variant = 0; variant < std::max(description.pixelPrograms, 1u); ++variant) {
    vemra::gpu::PixelShaderDesc desc{
        .source =
            WithDefines(description.pixelSource, "#define PIXEL_VARIANT " + std::to_string(variant) + "\n"),
        .constantBuffers = description.pixelConstants,
        .textures = description.pixelTextures};
    auto data = std::make_shared<CPixelShaderData>();
    data->shader = Gfx::CreatePixelShader(desc);
    programs.push_back(std::move(data));
  }
  for (std::uint32_t mode = 0; mode < kBlendModeCount; ++mode) {
    const std::uint32_t variant = kBlendModes[mode].pixelVariant;
    auto pixel = std::make_shared<CPixelShader>();
    pixel->data = programs[variant < programs.size() ? variant : 0];
    pixel->blendMode = mode;
    shader->pixelShaders[mode] = std::move(pixel);
  }
  return shader;
}

}  // namespace Halvex
