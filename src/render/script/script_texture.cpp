#include "render/script/script_texture.h"

#include "host/files/zlib_buffer.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/script/background_completion.h"
#include "render/image/image.h"
#include "render/script/base64_text.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace Torvan {

namespace {
constexpr std::uint32_t kDeflateMostPacked = 1032;
}  // namespace

Texture::Texture() : ticket_(std::make_shared<Ticket>(Ticket{this})) {}

Texture::~Texture() { ticket_->owner = nullptr; }

bool Texture::Load(const char* path) {
  texture = Brel::D3D11Texture::Create(path);
  return texture != nullptr;
}

void Texture::LoadBackground(const char* path, Sqrat::Object environment, Sqrat::Object callback) {
  auto result = std::make_shared<std::shared_ptr<Brel::D3D11Texture>>();
  auto work = [result, path = std::string(path)] { *result = Brel::D3D11Texture::Create(path.c_str()); };
  auto publish = [result, ticket = ticket_] {
    if (ticket->owner) ticket->owner->texture = std::move(*result);
  };
  RunInBackground(callback.GetVM(), environment.GetObject(), callback.GetObject(), std::move(work),
                  std::move(publish));
}

std::string Texture::GetBase64(const char* path, int width, int height) const {
  Brel::Image image;
  if (!image.Load(path, nullptr) || !image.pixels) return "";
  if (static_cast<std::int64_t>(image.width) != width || static_cast<std::int64_t>(image.height) != height)
    return "";
  if (image.bitsPerPixel != 24 && image.bitsPerPixel != 32) return "";
  // Rows packed to the width, so the text rebuilds the same pixels whatever the decoder's row length.
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  std::vector<std::uint8_t> block(rowBytes * image.height);
  for (std::uint32_t row = 0; row < image.height; ++row)
    std::memcpy(block.data() + row * rowBytes,
                image.pixels + static_cast<std::size_t>(row) * image.stride * 4, rowBytes);
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(block.size())));
  const std::uint32_t size = Brel::ZCompress(block.data(), static_cast<std::uint32_t>(block.size()),
                                             packed.data(), static_cast<std::uint32_t>(packed.size()));
  if (size == 0) return "";
  return EncodeBase64(packed.data(), size);
}

bool Texture::CreateFromBase64(const char* text, int width, int height) {
  const int kMaxSide = static_cast<int>(Brel::kMaxImageSide);
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  const std::uint32_t bytes = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4;
  const std::vector<std::uint8_t> packed = DecodeBase64(text);
  if (packed.empty() || packed.size() > compressBound(bytes)) return false;
  // Deflate packs at most 1032 bytes into one: a shorter stream cannot fill the picture, and is
  // refused before its pixels are allocated (up to 1 GiB for the largest size).
  if (bytes / kDeflateMostPacked > packed.size()) return false;
  // One byte of room beyond the picture tells an over-long stream from an exact one.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytes) + 1);
  const std::uint32_t got =
      Brel::ZUncompress(packed.data(), static_cast<std::uint32_t>(packed.size()), pixels.data(), bytes + 1);
  if (got != bytes) return false;
  Brel::Image image;
  image.CopyFrom({.width = static_cast<std::uint32_t>(width),
                  .height = static_cast<std::uint32_t>(height),
                  .stride = static_cast<std::uint32_t>(width),
                  .bitsPerPixel = 32,
                  .pixels = pixels.data()});
  texture = Brel::D3D11Texture::CreateFromImage(image, nullptr);
  return texture != nullptr;
}

void RegisterTextureClass(Sqrat::Table torvan) {
  Sqrat::Class<Texture, Sqrat::SharedPoolAllocator<Texture>> texture(torvan.GetVM(), "Texture");
  texture.Func("Load", &Texture::Load)
      .Func("LoadBackground", &Texture::LoadBackground)
      .Func("GetBase64", &Texture::GetBase64)
      .Func("CreateFromBase64", &Texture::CreateFromBase64)
      .Prop("width", &Texture::Width)
      .Prop("height", &Texture::Height);
  torvan.Bind("Texture", texture);
}

}  // namespace Torvan
