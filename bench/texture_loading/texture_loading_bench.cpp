// Texture loading from a package against the plainest way to get the same texture (GL backend on a
// hidden window):
// - PackagePng: 64 PNG files (256 x 256, RGBA) through D3D11Texture::Create, the package set current;
//   DiskPngLibpng: the same files decoded from disk with libpng (fopen, png_read_png), then the same
//   texture creation (CreateFromImage).
// - PackageDds: 64 DDS files (512 x 512, BC3, full mip chain) through D3D11Texture::Create; FreadDds:
//   the same bytes read with fread, then the same texture creation (every level from the bytes after the
//   128-byte header).
// Each texture is released before the next load, so the cache never answers.

#include "hidden_window_graphics.h"
#include "host/package/package_set.h"
#include "image_files.h"
#include "key_pair.h"
#include "package_builder.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"
#include "render/image/image.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace assets = vemra::assets;
namespace Gfx = Brel::D3D11Graphics;

constexpr int kFiles = 64;

std::string PngName(int i) { return "data\\png\\p" + std::to_string(i) + ".png"; }
std::string DdsName(int i) { return "data\\dds\\d" + std::to_string(i) + ".dds"; }

// Gradients with a little noise: about as compressible as game art.
assets::Rgba Picture(std::uint32_t side, int seed) {
  assets::Rgba picture(side, side);
  std::uint32_t state = 7u + static_cast<std::uint32_t>(seed);
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      const std::uint32_t noise = (state >> 28) & 7;
      picture.Set(x, y, (x + noise) << 24 | (y + noise) << 16 | ((x ^ y) & 0xFF) << 8 | (255 - (x & 63)));
    }
  return picture;
}

struct Fixture {
  fs::path folder = fs::temp_directory_path() / ("vemra_texture_loading_bench_" + std::to_string(::getpid()));
  std::unique_ptr<vemra::platform::Window> window;
  Brel::PackageSet set;
  bool ready = false;

  Fixture() {
    fs::create_directories(folder / "png");
    fs::create_directories(folder / "dds");
    std::vector<vemra::pak::SourceFile> files;
    for (int i = 0; i < kFiles; ++i) {
      const assets::Bytes png = assets::WritePng(Picture(256, i));
      const assets::Bytes dds = assets::WriteDds(Picture(512, i), assets::DdsFormat::Bc3, 0);
      assets::SaveFile(LoosePng(i), png);
      assets::SaveFile(LooseDds(i), dds);
      files.push_back({PngName(i), png});
      files.push_back({DdsName(i), dds});
    }
    const auto key = vemra::pak::GenerateKeyPair(vemra::pak::kDefaultBlockSize, vemra::pak::SeededRandom(1));
    const Brel::PackageKey publicKey = key.PublicKey();
    const std::string package = (folder / "textures.pak").string();
    vemra::pak::WriteFile(package, vemra::pak::BuildPackage(files, key, vemra::pak::SeededRandom(2)));
    if (!set.AddPackage(package.c_str(), &publicKey)) return;
    set.SetCurrent();
    window = CreateHiddenWindowGraphics(64, 64);
    if (!window) return;
    ready = true;
  }
  ~Fixture() {
    if (Gfx::IsCreated()) Gfx::Release();
    fs::remove_all(folder);
  }
  std::string LoosePng(int i) const { return (folder / "png" / ("p" + std::to_string(i) + ".png")).string(); }
  std::string LooseDds(int i) const { return (folder / "dds" / ("d" + std::to_string(i) + ".dds")).string(); }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Check(benchmark::State& state, const std::shared_ptr<Brel::D3D11Texture>& texture) {
  if (!texture) state.SkipWithError("no texture");
  benchmark::DoNotOptimize(texture.get());
}

void PackageLoads(benchmark::State& state, std::string (*name)(int)) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  for (auto _ : state)
    for (int i = 0; i < kFiles; ++i) Check(state, Brel::D3D11Texture::Create(name(i).c_str()));
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void PackagePng(benchmark::State& state) { PackageLoads(state, PngName); }
BENCHMARK(PackagePng)->Unit(benchmark::kMillisecond);

// libpng's simplest whole-picture read, into BGRA rows.
bool DecodeWithLibpng(const std::string& path, Brel::Image& image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_BGR, nullptr);
  const std::uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  png_bytepp rows = png_get_rows(png, info);
  image.Release();
  image.width = image.stride = width;
  image.height = height;
  image.bitsPerPixel = 32;
  const bool ok = image.Allocate(std::uint64_t(width) * height * 4);
  for (std::uint32_t y = 0; ok && y < height; ++y)
    std::memcpy(image.pixels + std::size_t(y) * width * 4, rows[y], width * 4);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

void DiskPngLibpng(benchmark::State& state) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  for (auto _ : state)
    for (int i = 0; i < kFiles; ++i) {
      Brel::Image image;
      if (!DecodeWithLibpng(fixture.LoosePng(i), image)) return state.SkipWithError("libpng failed");
      Check(state, Brel::D3D11Texture::CreateFromImage(image, nullptr));
    }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(DiskPngLibpng)->Unit(benchmark::kMillisecond);

void PackageDds(benchmark::State& state) { PackageLoads(state, DdsName); }
BENCHMARK(PackageDds)->Unit(benchmark::kMillisecond);

void FreadDds(benchmark::State& state) {
  Fixture& fixture = Shared();
  if (!fixture.ready) return state.SkipWithError("no package or no GL device");
  std::vector<std::uint8_t> bytes;
  for (auto _ : state)
    for (int i = 0; i < kFiles; ++i) {
      std::FILE* file = std::fopen(fixture.LooseDds(i).c_str(), "rb");
      if (!file) return state.SkipWithError("no file");
      std::fseek(file, 0, SEEK_END);
      bytes.resize(static_cast<std::size_t>(std::ftell(file)));
      std::fseek(file, 0, SEEK_SET);
      const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
      std::fclose(file);
      if (!read) return state.SkipWithError("short read");
      vemra::gpu::SubresourceData levels[10];
      std::size_t offset = 128;
      for (std::uint32_t level = 0, side = 512; level < 10; ++level, side /= 2) {
        const std::uint32_t pitch = 16 * ((side + 3) / 4);
        levels[level] = {bytes.data() + offset, pitch};
        offset += std::size_t(pitch) * ((side + 3) / 4);
      }
      auto texture = std::make_shared<Brel::D3D11Texture>();
      texture->texture = Gfx::GetDevice().CreateTexture2D(
          {.width = 512, .height = 512, .mipLevels = 10, .format = vemra::gpu::Format::BC3_UNorm}, levels);
      if (texture->texture) texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
      Check(state, texture->view ? texture : nullptr);
    }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(FreadDds)->Unit(benchmark::kMillisecond);

}  // namespace
