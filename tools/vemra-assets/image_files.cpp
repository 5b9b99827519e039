#include "image_files.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace vemra::assets {

namespace {

void PutU16(Bytes& out, std::uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}
void PutU32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back((value >> (8 * i)) & 0xFF);
}
void PutText(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

Bytes Deflate(const std::uint8_t* data, std::size_t size) {
  uLongf capacity = compressBound(size);
  Bytes out(capacity);
  if (compress2(out.data(), &capacity, data, size, Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  out.resize(capacity);
  return out;
}

void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

void BmpHeaders(Bytes& out, std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                std::uint32_t compression, std::uint32_t extra, std::uint32_t dataBytes) {
  const std::uint32_t offset = 14 + 40 + extra;
  PutText(out, "BM");
  PutU32(out, offset + dataBytes);
  PutU32(out, 0);
  PutU32(out, offset);
  PutU32(out, 40);
  PutU32(out, width);
  PutU32(out, height);
  PutU16(out, 1);
  PutU16(out, bits);
  PutU32(out, compression);
  PutU32(out, dataBytes);
  PutU32(out, 2835);
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
}

std::uint32_t RowBytes(std::uint32_t width, std::uint32_t bits) { return ((width * bits + 31) / 32) * 4; }

Bytes BmpTrueColour(const Rgba& picture, std::uint32_t bits) {
  const std::uint32_t row = RowBytes(picture.width, bits);
  const bool masks = bits == 32;
  Bytes out;
  BmpHeaders(out, picture.width, picture.height, bits, masks ? 3 : 0, masks ? 16 : 0, row * picture.height);
  if (masks) {
    PutU32(out, 0x00FF0000);
    PutU32(out, 0x0000FF00);
    PutU32(out, 0x000000FF);
    PutU32(out, 0xFF000000);
  }
  for (std::uint32_t y = picture.height; y-- > 0;) {
    const std::size_t start = out.size();
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.At(x, y);
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (masks) out.push_back(p[3]);
    }
    out.resize(start + row, 0);
  }
  return out;
}

std::uint16_t To565(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
}
void From565(std::uint16_t c, int rgb[3]) {
  rgb[0] = ((c >> 11) & 31) * 255 / 31;
  rgb[1] = ((c >> 5) & 63) * 255 / 63;
  rgb[2] = (c & 31) * 255 / 31;
}

// Colour endpoints from the extremes of luminance among the opaque pixels; `punchThrough` selects the
// three-colour mode in which index 3 is transparent black.
void EncodeColour(const std::uint8_t* rgba, bool punchThrough, std::uint8_t* out) {
  int low = -1, high = -1, lowLuma = 1 << 30, highLuma = -1;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    if (punchThrough && p[3] < 128) continue;
    const int luma = p[0] * 3 + p[1] * 6 + p[2];
    if (luma < lowLuma) lowLuma = luma, low = i;
    if (luma > highLuma) highLuma = luma, high = i;
  }
  std::uint16_t c0 = low < 0 ? 0 : To565(rgba + 4 * high), c1 = low < 0 ? 0 : To565(rgba + 4 * low);
  if (punchThrough ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  if (!punchThrough && c0 == c1) {
    // Equal endpoints would switch to three-colour mode; nudge one apart.
    if (c1 > 0)
      --c1;
    else
      ++c0;
  }
  int palette[4][3];
  From565(c0, palette[0]);
  From565(c1, palette[1]);
  const int count = punchThrough ? 3 : 4;
  for (int k = 0; k < 3; ++k) {
    if (punchThrough) {
      palette[2][k] = (palette[0][k] + palette[1][k]) / 2;
    } else {
      palette[2][k] = (2 * palette[0][k] + palette[1][k]) / 3;
      palette[3][k] = (palette[0][k] + 2 * palette[1][k]) / 3;
    }
  }
  std::uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    std::uint32_t best = 3;
    if (!(punchThrough && p[3] < 128)) {
      int bestError = 1 << 30;
      for (int c = 0; c < count; ++c) {
        int error = 0;
        for (int k = 0; k < 3; ++k) error += (p[k] - palette[c][k]) * (p[k] - palette[c][k]);
        if (error < bestError) bestError = error, best = static_cast<std::uint32_t>(c);
      }
    }
    indices |= best << (2 * i);
  }
  out[0] = c0 & 0xFF;
  out[1] = c0 >> 8;
  out[2] = c1 & 0xFF;
  out[3] = c1 >> 8;
  for (int i = 0; i < 4; ++i) out[4 + i] = (indices >> (8 * i)) & 0xFF;
}

void EncodeAlpha(const std::uint8_t* rgba, std::uint8_t* out) {
  int a0 = 0, a1 = 255;
  for (int i = 0; i < 16; ++i)
    a0 = std::max<int>(a0, rgba[4 * i + 3]), a1 = std::min<int>(a1, rgba[4 * i + 3]);
  if (a0 == a1) a1 = a0 > 0 ? a0 - 1 : 0, a0 = a0 > 0 ? a0 : 1;
  int values[8] = {a0, a1};
  for (int k = 1; k < 7; ++k) values[k + 1] = ((7 - k) * a0 + k * a1) / 7;
  std::uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0, bestError = 1 << 30;
    for (int c = 0; c < 8; ++c) {
      const int error = std::abs(rgba[4 * i + 3] - values[c]);
      if (error < bestError) bestError = error, best = c;
    }
    bits |= static_cast<std::uint64_t>(best) << (3 * i);
  }
  out[0] = static_cast<std::uint8_t>(a0);
  out[1] = static_cast<std::uint8_t>(a1);
  for (int i = 0; i < 6; ++i) out[2 + i] = (bits >> (8 * i)) & 0xFF;
}

}  // namespace

void Rgba::Set(std::uint32_t x, std::uint32_t y, std::uint32_t rgba) {
  std::uint8_t* p = At(x, y);
  p[0] = rgba >> 24;
  p[1] = (rgba >> 16) & 0xFF;
  p[2] = (rgba >> 8) & 0xFF;
  p[3] = rgba & 0xFF;
}

Bytes WritePng(const Rgba& picture, const PngOptions& options) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToBytes, NoFlush);
  const std::uint32_t w = picture.width, h = picture.height;
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA, depth = 8, channels = 4;
  switch (options.kind) {
    case PngKind::Grey: colourType = PNG_COLOR_TYPE_GRAY, channels = 1; break;
    case PngKind::Rgb: colourType = PNG_COLOR_TYPE_RGB, channels = 3; break;
    case PngKind::Rgba: break;
    case PngKind::Rgba16: depth = 16; break;
    case PngKind::Indexed: colourType = PNG_COLOR_TYPE_PALETTE, channels = 1; break;
  }
  png_set_IHDR(png, info, w, h, depth, colourType,
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const std::size_t sampleBytes = depth / 8;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * channels * sampleBytes);
  std::map<std::uint32_t, int> entries;
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = picture.At(x, y);
      std::uint8_t* out = rows.data() + (static_cast<std::size_t>(y) * w + x) * channels * sampleBytes;
      if (options.kind == PngKind::Indexed) {
        const std::uint32_t key = p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
        auto [it, fresh] = entries.try_emplace(key, static_cast<int>(colours.size()));
        if (fresh) {
          colours.push_back({p[0], p[1], p[2]});
          alphas.push_back(p[3]);
        }
        out[0] = static_cast<std::uint8_t>(it->second);
      } else if (options.kind == PngKind::Rgba16) {
        for (int k = 0; k < 4; ++k) out[2 * k] = p[k], out[2 * k + 1] = static_cast<std::uint8_t>(k * 17 + 1);
      } else {
        for (int k = 0; k < channels; ++k) out[k] = p[k];
      }
    }
  if (options.kind == PngKind::Indexed) {
    if (colours.size() > 256) {
      png_destroy_write_struct(&png, &info);
      return {};
    }
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (std::any_of(alphas.begin(), alphas.end(), [](png_byte a) { return a != 255; }))
      png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  if (options.kind == PngKind::Rgb && options.rgbKey) {
    png_color_16 key{};
    key.red = (options.keyColour >> 16) & 0xFF;
    key.green = (options.keyColour >> 8) & 0xFF;
    key.blue = options.keyColour & 0xFF;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  std::vector<png_bytep> rowPointers(h);
  for (std::uint32_t y = 0; y < h; ++y)
    rowPointers[y] = rows.data() + static_cast<std::size_t>(y) * w * channels * sampleBytes;
  png_set_rows(png, info, rowPointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes WriteBmp24(const Rgba& picture) { return BmpTrueColour(picture, 24); }
Bytes WriteBmp32Bitfields(const Rgba& picture) { return BmpTrueColour(picture, 32); }

Bytes WriteBmp8(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& indices,
                const std::vector<std::uint32_t>& palette) {
  const std::uint32_t row = RowBytes(width, 8);
  Bytes out;
  BmpHeaders(out, width, height, 8, 0, 1024, row * height);
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint32_t c = i < palette.size() ? palette[i] : 0;
    out.insert(out.end(), {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                           static_cast<std::uint8_t>((c >> 16) & 0xFF), 0});
  }
  for (std::uint32_t y = height; y-- > 0;) {
    const std::size_t start = out.size();
    out.insert(out.end(), indices.begin() + static_cast<std::ptrdiff_t>(y) * width,
               indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
    out.resize(start + row, 0);
  }
  return out;
}

Bytes WriteBrbm32(const Rgba& picture, std::uint32_t stride) {
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(stride) * picture.height * 4);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.At(x, y);
      std::uint8_t* t = texels.data() + (static_cast<std::size_t>(y) * stride + x) * 4;
      t[0] = p[2], t[1] = p[1], t[2] = p[0], t[3] = p[3];
    }
  const Bytes packed = Deflate(texels.data(), texels.size());
  Bytes out;
  PutText(out, "BRBM");
  out.push_back(0);
  out.push_back(32);
  PutU32(out, picture.width);
  PutU32(out, picture.height);
  PutU32(out, stride);
  PutU32(out, static_cast<std::uint32_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

Bytes WriteBrpa(const std::uint16_t entries16[256], const std::uint32_t entries32[256]) {
  std::uint8_t tables[1536];
  for (int i = 0; i < 256; ++i) {
    tables[2 * i] = entries16[i] & 0xFF;
    tables[2 * i + 1] = entries16[i] >> 8;
    for (int k = 0; k < 4; ++k) tables[512 + 4 * i + k] = (entries32[i] >> (8 * k)) & 0xFF;
  }
  const Bytes packed = Deflate(tables, sizeof tables);
  Bytes out;
  PutText(out, "BRPA");
  out.push_back(0);
  PutU32(out, static_cast<std::uint32_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

void EncodeBlock(const std::uint8_t rgba[64], DdsFormat format, std::uint8_t* out) {
  if (format == DdsFormat::Bc1) {
    bool transparent = false;
    for (int i = 0; i < 16; ++i) transparent |= rgba[4 * i + 3] < 128;
    EncodeColour(rgba, transparent, out);
    return;
  }
  EncodeAlpha(rgba, out);
  EncodeColour(rgba, false, out + 8);
}

Rgba HalfSize(const Rgba& picture) {
  Rgba half(std::max(1u, picture.width / 2), std::max(1u, picture.height / 2));
  for (std::uint32_t y = 0; y < half.height; ++y)
    for (std::uint32_t x = 0; x < half.width; ++x)
      for (int k = 0; k < 4; ++k) {
        int sum = 0;
        for (std::uint32_t dy = 0; dy < 2; ++dy)
          for (std::uint32_t dx = 0; dx < 2; ++dx)
            sum += picture.At(std::min(2 * x + dx, picture.width - 1),
                              std::min(2 * y + dy, picture.height - 1))[k];
        half.At(x, y)[k] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
  return half;
}

Bytes WriteDds(const Rgba& picture, DdsFormat format, std::uint32_t mips) {
  std::uint32_t full = 1;
  for (std::uint32_t side = std::max(picture.width, picture.height); side > 1; side >>= 1) ++full;
  if (mips == 0 || mips > full) mips = full;
  const std::uint32_t blockBytes = format == DdsFormat::Bc1 ? 8 : 16;
  Bytes out;
  PutText(out, "DDS ");
  PutU32(out, 124);
  PutU32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (mips > 1 ? 0x20000 : 0));
  PutU32(out, picture.height);
  PutU32(out, picture.width);
  PutU32(out, blockBytes * ((picture.width + 3) / 4) * ((picture.height + 3) / 4));
  PutU32(out, 0);
  PutU32(out, mips);
  for (int i = 0; i < 11; ++i) PutU32(out, 0);
  PutU32(out, 32);
  PutU32(out, 0x4);  // four-character code present
  PutText(out, format == DdsFormat::Bc1 ? "DXT1" : "DXT5");
  for (int i = 0; i < 5; ++i) PutU32(out, 0);
  PutU32(out, 0x1000 | (mips > 1 ? 0x400008 : 0));
  for (int i = 0; i < 4; ++i) PutU32(out, 0);
  Rgba level = picture;
  for (std::uint32_t m = 0; m < mips; ++m) {
    for (std::uint32_t by = 0; by < level.height; by += 4)
      for (std::uint32_t bx = 0; bx < level.width; bx += 4) {
        std::uint8_t block[64];
        for (std::uint32_t i = 0; i < 16; ++i) {
          const std::uint32_t x = std::min(bx + i % 4, level.width - 1),
                              y = std::min(by + i / 4, level.height - 1);
          std::memcpy(block + 4 * i, level.At(x, y), 4);
        }
        const std::size_t at = out.size();
        out.resize(at + blockBytes);
        EncodeBlock(block, format, out.data() + at);
      }
    level = HalfSize(level);
  }
  return out;
}

bool SaveFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace vemra::assets
