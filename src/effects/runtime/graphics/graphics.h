#pragma once

// Ov::sGraphics, the effects engine's graphics singleton: the shading programs 2-11 and their constant
// buffers, the engine's vertex formats, the quad index buffer, fallback textures, the draw-registration
// hook, and the operations every effect kind draws with: choose a shading variant and blend mode, fill
// its constants, bind textures, draw. Every state change goes through the render module's bound-state
// cache. One lives at a time, published for Instance() while it lives; it draws with the resources
// the host hands it, which must outlive it. Game thread only, inside the render step.

#include "effects/runtime/core/object.h"
#include "effects/runtime/gpu/file_texture.h"
#include "effects/runtime/gpu/shaders.h"
#include "effects/runtime/graphics/draw_list.h"
#include "effects/runtime/graphics/effect_programs.h"
#include "effects/runtime/graphics/graphics_resources.h"
#include "effects/runtime/graphics/screen_picture.h"
#include "effects/runtime/graphics/vertex_formats.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Ov {

// Shading parameters (angles in degrees). White opaque drawing is intensity (1, 1, 1), contrast 1.
struct cShadeParam {
  float intensity[3] = {1, 1, 1};
  float contrast = 1;
  float maskOffset = 0;
  float flowAmplitude = 0;
  float uvRotBase = 0;
  float uvRotMask = 0;
  float uvRotFlow = 0;
};

// The largest constants layout setShaderConstants writes (cbMaskFlow).
inline constexpr std::uint32_t kMaxShadeConstantBytes = 112;

class sGraphics : public Singleton {
 public:
  static constexpr std::uint32_t kQuadCount = 16383;
  static constexpr std::uint32_t kDefaultTextures = 7;
  static constexpr std::uint32_t kConstantBuffers =
      5;  // cbTexRot, cbIntensity, cbContrast, cbMask, cbMaskFlow

  explicit sGraphics(cGraphicsResources& resources);
  ~sGraphics() override;
  sGraphics(const sGraphics&) = delete;
  sGraphics& operator=(const sGraphics&) = delete;

  // The live graphics, or null.
  static sGraphics* Instance() { return instance_; }

  // Chooses the variant (0, 1, 2, 5, 6, 7 or 8) for a texture and parameters, makes it current under
  // the blend mode, binds the texture to slot 0 when given, and returns the variant.
  std::uint8_t setMaterial(std::uint8_t blendMode, const Halvex::CFileTexture* texture,
                           const cShadeParam* param);
  // Makes `variant` current and binds base, mask and flow textures to slots 0-2, falling back to the
  // override and then the default textures.
  std::uint8_t setMaterial3(std::uint8_t blendMode, const Halvex::CFileTexture* base,
                            const Halvex::CFileTexture* mask, const Halvex::CFileTexture* flow,
                            std::uint8_t variant);
  // Fills and binds (vertex and pixel register 0) the variant's constants: the screen matrix or the
  // current effects camera's view-projection, then the parameters its layout holds.
  void setShaderConstants(std::uint8_t variant, bool screen, const cShadeParam* param);
  void useShader(const Halvex::CShader* shader, std::uint8_t blendMode) {
    if (shader != nullptr && !ShaderIsCurrent(resources_, *shader, blendMode))
      UseShader(resources_, *shader, blendMode);
  }
  void setShaderAndBlend(const Halvex::CPixelShader* shader) { SetShaderAndBlend(shader); }
  void setTexture(const Halvex::CFileTexture* texture, std::uint32_t slot);
  // Binds the current program's layout for the current format and draws; nothing is drawn when that
  // layout does not exist (a format the program was not built for, a refused map) or the kind is unknown.
  void draw(std::uint32_t indexCount, std::uint32_t primitiveKind);
  void drawVertices(std::uint32_t vertexCount, std::uint32_t primitiveKind);
  // The quad index buffer as the index buffer (quads 0 to 16382).
  void bindQuadIndices();
  // A buffer of 16-bit indices as the index buffer, from its start; nothing when the device refused it.
  void bindIndices(const Halvex::CImmutableBuffer* buffer);

  cGraphicsResources& resources() { return resources_; }

  std::uint32_t referenceHeight = 720;
  std::uint32_t screenWidth = 0;   // 0: 1920
  std::uint32_t screenHeight = 0;  // 0: 1080
  DrawHook drawHook;
  cDrawList drawList;
  std::array<std::shared_ptr<Halvex::CShader>, kShadingVariants> shaders;
  std::array<std::shared_ptr<Halvex::CConstantBuffer>, kConstantBuffers> constantBuffers;
  std::array<std::shared_ptr<Halvex::CInputLayoutData>, kEngineFormatSets> layoutSets;
  std::shared_ptr<Halvex::CImmutableBuffer> quadIndexBuffer;
  std::array<std::shared_ptr<Halvex::CFileTexture>, kDefaultTextures> defaultTextures;
  std::array<Halvex::CFileTexture*, 2> overrideTextures = {};
  std::shared_ptr<Halvex::CRasterizerState> rasterizerState;
  // Texture ids 1 and 2.
  cScreenPicture screenPicture;

 private:
  // The bytes last written to one of the constant buffers setShaderConstants fills (the base set's and
  // constantBuffers): a draw whose constants are the same as that buffer's last ones maps nothing.
  struct WrittenConstants {
    std::shared_ptr<vemra::gpu::Buffer> buffer;  // held, so that another buffer cannot take its address
    std::uint32_t size = 0;
    alignas(16) std::uint8_t bytes[kMaxShadeConstantBytes] = {};
  };

  bool bindLayout(std::uint32_t primitiveKind);
  void submit(const vemra::gpu::DrawCall& call);
  template <class Layout>
  void writeConstants(const Halvex::CConstantBuffer* buffer, WrittenConstants& written, const Layout& values);

  cGraphicsResources& resources_;
  std::array<WrittenConstants, kConstantBuffers + 1> written_;  // constantBuffers, then the base set's
  // Read by every effect task's update: inline, as the effect singleton's.
  static inline sGraphics* instance_ = nullptr;
};

}  // namespace Ov
