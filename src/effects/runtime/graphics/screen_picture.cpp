#include "effects/runtime/graphics/screen_picture.h"

namespace Ov {

namespace Gfx = Brel::D3D11Graphics;
namespace gpu = vemra::gpu;

cScreenPicture::cScreenPicture() : texture_(Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 1)) {}

Halvex::CFileTexture* cScreenPicture::picture() {
  if (!fresh_) copyTarget();
  fresh_ = true;
  return texture_.get();
}

void cScreenPicture::copyTarget() {
  Brel::D3D11Texture* target = Gfx::State().currentRenderTarget;
  if (target == nullptr) target = Gfx::State().backBuffer.get();
  if (target == nullptr || !target->texture) return;
  const gpu::Texture2DDesc& source = target->texture->Desc();
  std::shared_ptr<Brel::D3D11Texture>& copy = texture_->texture;
  if (!copy || !copy->texture || copy->texture->Desc().width != source.width ||
      copy->texture->Desc().height != source.height || copy->texture->Desc().format != source.format) {
    copy.reset();
    const gpu::Texture2DDesc desc{.width = source.width,
                                  .height = source.height,
                                  .mipLevels = 1,
                                  .format = source.format,
                                  .usage = gpu::Usage::Default,
                                  .bindFlags = gpu::BindShaderResource,
                                  .cpuAccess = gpu::CpuAccessNone};
    auto texture = Gfx::GetDevice().CreateTexture2D(desc, nullptr);
    if (!texture) return;
    auto view = Gfx::GetDevice().CreateShaderResourceView(texture);
    if (!view) return;
    copy = std::make_shared<Brel::D3D11Texture>();
    copy->texture = std::move(texture);
    copy->view = std::move(view);
    copy->width = copy->imageWidth = std::uint16_t(source.width);
    copy->height = copy->imageHeight = std::uint16_t(source.height);
  }
  Gfx::GetContext().CopyResource(*copy->texture, *target->texture);
}

}  // namespace Ov
