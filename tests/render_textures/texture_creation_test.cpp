#include "support/render/recording_module.h"
#include "render/device/texture_cache.h"
#include "render/image/image.h"
#include "render/image/palette_texture.h"
#include "image_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace assets = vemra::assets;
namespace gpu = vemra::gpu;
namespace Gfx = Brel::D3D11Graphics;
using Brel::D3D11Texture;
using vemra::testing::TempFolder;

assets::Rgba Picture(std::uint32_t width, std::uint32_t height) {
  assets::Rgba picture(width, height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) picture.Set(x, y, (x * 40) << 24 | (y * 40) << 16 | 0x80FF);
  return picture;
}

class TextureCreation : public render_test::RecordingModuleTest {
 protected:
  vemra::testing::TempWorkingFolder folder_;
};

TEST_F(TextureCreation, PathsThatNormaliseAlikeShareOneTextureWhileItIsHeld) {
  std::filesystem::create_directories(folder_ / "pics");
  folder_.Write("pics/a.png", assets::WritePng(Picture(5, 3)));
  auto first = D3D11Texture::Create("./pics/a.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 5);
  EXPECT_EQ(first->height, 3);
  EXPECT_EQ(first->texture->Desc().format, gpu::Format::B8G8R8A8_UNorm);
  for (const char* alias : {"pics/a.png", "PICS\\A.PNG", ".\\Pics/A.png"})
    EXPECT_EQ(D3D11Texture::Create(alias), first) << alias;
  std::weak_ptr<D3D11Texture> watch = first;
  first.reset();
  EXPECT_TRUE(watch.expired());
  auto again = D3D11Texture::Create("pics/a.png");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again.get(), nullptr);
}

TEST_F(TextureCreation, MissingAndUnreadableFilesGiveNothing) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(D3D11Texture::Create("nowhere.png"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "D3D11Texture::Create Error file not found nowhere.png\n");
  folder_.Write("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '!', '!'});
  testing::internal::CaptureStdout();
  EXPECT_EQ(D3D11Texture::Create("text.png"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(D3D11Texture::Create(nullptr), nullptr);
}

TEST_F(TextureCreation, DdsKeepsFormatAndLevels) {
  folder_.Write("a.dds", assets::WriteDds(Picture(32, 16), assets::DdsFormat::Bc3, 5));
  auto texture = D3D11Texture::Create("a.dds");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->texture->Desc().format, gpu::Format::BC3_UNorm);
  EXPECT_EQ(texture->texture->Desc().mipLevels, 5u);
  EXPECT_EQ(texture->width, 32);
  EXPECT_EQ(texture->imageHeight, 16);
}

// An indexed picture depends on its palette: never cached, and expanded through the 16-bit table only
// when the device takes B5G5R5A1.
TEST_F(TextureCreation, IndexedPicturesFollowThePaletteAndTheDevice) {
  folder_.Write("i.bmp", assets::WriteBmp8(2, 2, {0, 1, 1, 0}, {0x000000, 0xFF0000}));
  for (bool has16 : {true, false}) {
    SCOPED_TRACE(has16);
    Gfx::State().supportsB5G5R5A1 = has16;
    Brel::Palette palette;
    palette.Load("i.bmp");
    ASSERT_EQ(palette.depth, 16);
    auto texture = D3D11Texture::Create("i.bmp", &palette);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texture->Desc().format,
              has16 ? gpu::Format::B5G5R5A1_UNorm : gpu::Format::B8G8R8A8_UNorm);
    EXPECT_EQ(palette.depth, has16 ? 16 : 32);
    EXPECT_NE(D3D11Texture::Create("i.bmp", &palette), texture);
  }
  // Without a palette the same file decodes to 16-bit pixels, which need the format.
  Gfx::State().supportsB5G5R5A1 = false;
  EXPECT_EQ(D3D11Texture::Create("i.bmp"), nullptr);
  Gfx::State().supportsB5G5R5A1 = true;
  auto sixteen = D3D11Texture::Create("i.bmp");
  ASSERT_NE(sixteen, nullptr);
  EXPECT_EQ(D3D11Texture::Create("i.bmp"), sixteen);
}

TEST_F(TextureCreation, ImagesWithoutPixelsOrAKnownDepthMakeNoTexture) {
  Brel::Image image;
  EXPECT_EQ(D3D11Texture::CreateFromImage(image, nullptr), nullptr);
  const std::uint32_t pixels[4] = {};
  image.CopyFrom({.width = 2, .height = 2, .stride = 2, .bitsPerPixel = 12, .pixels = pixels});
  EXPECT_EQ(D3D11Texture::CreateFromImage(image, nullptr), nullptr);
  image.CopyFrom({.width = 2, .height = 2, .stride = 2, .bitsPerPixel = 8, .pixels = pixels});
  EXPECT_EQ(D3D11Texture::CreateFromImage(image, nullptr), nullptr);
  image.CopyFrom({.width = 2, .height = 2, .stride = 2, .bitsPerPixel = 32, .pixels = pixels});
  EXPECT_NE(D3D11Texture::CreateFromImage(image, nullptr), nullptr);
}

TEST_F(TextureCreation, PaletteTextureIsSixteenSquareAndWritable) {
  auto texture = Brel::CreatePaletteTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 16);
  EXPECT_EQ(texture->texture->Desc().usage, gpu::Usage::Dynamic);
  EXPECT_EQ(texture->texture->Desc().format, gpu::Format::B5G5R5A1_UNorm);
}

}  // namespace
