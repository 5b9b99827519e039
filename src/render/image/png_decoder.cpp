#include "host/files/byte_order.h"
#include "host/files/zlib_buffer.h"
#include "host/package/package_reader.h"
#include "render/image/image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace Brel {

namespace {

void ReadFromPackage(png_structp png, png_bytep destination, png_size_t count) {
  auto* reader = static_cast<PackageReader*>(png_get_io_ptr(png));
  if (count > 0xFFFFFFFFu || !ReadExact(*reader, destination, static_cast<std::uint32_t>(count)))
    png_error(png, "file ends early");
}

void IgnoreWarning(png_structp, png_const_charp) {}
// A refused file is an ordinary outcome for the loader, so libpng's errors are not printed.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// A libpng read over a package reader whose first four bytes (the signature) were consumed.
class PngRead {
 public:
  explicit PngRead(PackageReader& reader) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, IgnoreWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (info_) {
      png_set_read_fn(png_, &reader, ReadFromPackage);
      png_set_sig_bytes(png_, 4);
    }
  }
  ~PngRead() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  PngRead(const PngRead&) = delete;
  PngRead& operator=(const PngRead&) = delete;

  bool Ready() const { return info_ != nullptr; }
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

bool CheckSignature(PackageReader& reader) { return MatchSignature(reader, "\x89PNG", 4); }

// Deflate cannot expand data more than about 1032 to 1, so the rows the header promises (each with its
// filter byte) must fit in what the rest of the file can inflate to. Without this check a header of
// 16384 x 16384 followed by a few bytes has the whole picture allocated and cleared before the first
// row fails. The slack covers the zlib framing of small files.
bool CompressedDataCanHold(png_structp png, png_infop info, PackageReader& reader) {
  constexpr std::uint64_t kDeflateMaxRatio = 1032;
  constexpr std::uint64_t kSlackBytes = 64 * 1024;
  const std::uint64_t rawBytes =
      std::uint64_t(png_get_image_height(png, info)) * (std::uint64_t(png_get_rowbytes(png, info)) + 1);
  return rawBytes <= kDeflateMaxRatio * BytesRemaining(reader) + kSlackBytes;
}

}  // namespace

// libpng reports errors by longjmp, so nothing with a destructor may be created after setjmp in this
// frame; the row buffer and the image's pixels are set up before or owned by objects outside it.
bool Image::ReadPng(PackageReader& reader, const Palette* palette) {
  if (!CheckSignature(reader)) return false;
  PngRead read(reader);
  if (!read.Ready()) return false;
  png_structp png = read.png_;
  png_infop info = read.info_;
  std::vector<std::uint8_t> row;
  const std::uint8_t requested = bitsPerPixel;
  Release();
  if (setjmp(png_jmpbuf(png))) {
    Release();
    return false;
  }
  png_read_info(png, info);
  if (!CompressedDataCanHold(png, info, reader)) return false;
  png_set_bgr(png);
  png_read_update_info(png, info);
  const std::uint32_t w = png_get_image_width(png, info);
  const std::uint32_t h = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int pixelDepth = png_get_bit_depth(png, info) * png_get_channels(png, info);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) return false;
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
  width = stride = w;
  height = h;
  x = y = 0;

  png_colorp pngPalette = nullptr;
  int paletteCount = 0;
  png_get_PLTE(png, info, &pngPalette, &paletteCount);
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  png_color_16p keyColour = nullptr;
  png_get_tRNS(png, info, &alphas, &alphaCount, &keyColour);

  const bool indexed = colorType == PNG_COLOR_TYPE_PALETTE;
  const bool keepIndices = pixelDepth == 8 && indexed && (requested == 8 || palette);
  bool known = true;
  if (pixelDepth == 8 && !indexed && colorType != PNG_COLOR_TYPE_GRAY) known = false;
  if (pixelDepth == 8)
    bitsPerPixel = keepIndices ? 8 : 32;
  else if (pixelDepth == 24 && colorType == PNG_COLOR_TYPE_RGB)
    bitsPerPixel = 32;
  else if ((pixelDepth == 32 || pixelDepth == 64) && colorType == PNG_COLOR_TYPE_RGB_ALPHA)
    bitsPerPixel = 32;
  else
    known = false;
  if (!known) {
    bitsPerPixel = 32;  // success without pixels, as the format asks; texture creation then refuses it
    return true;
  }
  row.resize(png_get_rowbytes(png, info));
  if (!Allocate(BufferBytes())) return false;
  const std::uint32_t outBytes = BytesPerPixel(bitsPerPixel);
  for (std::uint32_t r = 0; r < h; ++r) {
    png_read_row(png, row.data(), nullptr);
    std::uint8_t* out = pixels + static_cast<std::uint64_t>(r) * stride * outBytes;
    const std::uint8_t* in = row.data();
    for (std::uint32_t c = 0; c < w; ++c, out += outBytes) {
      if (keepIndices) {
        out[0] = in[c];
      } else if (pixelDepth == 8 && indexed) {
        const std::uint8_t index = in[c];
        if (index < paletteCount) {
          out[0] = pngPalette[index].blue;
          out[1] = pngPalette[index].green;
          out[2] = pngPalette[index].red;
        }
        out[3] = index < alphaCount ? alphas[index] : 255;
      } else if (pixelDepth == 8) {
        out[0] = out[1] = out[2] = in[c];
        out[3] = 255;
      } else if (pixelDepth == 24) {
        const std::uint8_t* p = in + 3 * c;  // B, G, R
        std::memcpy(out, p, 3);
        const bool key = keyColour && (png_get_valid(png, info, PNG_INFO_tRNS) != 0) &&
                         p[2] == keyColour->red && p[1] == keyColour->green && p[0] == keyColour->blue;
        out[3] = key ? 0 : 255;
      } else if (pixelDepth == 32) {
        std::memcpy(out, in + 4 * c, 4);
      } else {
        const std::uint8_t* p = in + 8 * c;  // big-endian 16-bit samples: the high byte comes first
        out[0] = p[0];
        out[1] = p[2];
        out[2] = p[4];
        out[3] = p[6];
      }
    }
  }
  return true;
}

namespace {

constexpr std::uint32_t kPaletteBytes = 512 + 1024;

bool ReadBrpa(PackageReader& reader, Palette& palette) {
  std::uint8_t header[9];
  if (!ReadExact(reader, header, 9) || std::memcmp(header, "BRPA", 4) != 0) return false;
  const std::uint32_t packed = LoadU32(header + 5);
  if (packed == 0 || packed > BytesRemaining(reader)) return false;
  std::vector<std::uint8_t> stream(packed);
  if (!ReadExact(reader, stream.data(), packed)) return false;
  std::uint8_t tables[kPaletteBytes] = {};
  if (ZUncompress(stream.data(), packed, tables, kPaletteBytes) == 0) return false;
  std::memcpy(palette.entries16, tables, 512);
  std::memcpy(palette.entries32, tables + 512, 1024);
  return true;
}

void SetEntry(Palette& palette, int index, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  palette.entries16[index] =
      static_cast<std::uint16_t>(0x8000 | (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
  palette.entries32[index] = 0xFF000000u | red << 16 | green << 8 | blue;
}

bool ReadBmpPalette(PackageReader& reader, Palette& palette) {
  std::uint8_t bytes[14 + 40 + 1024];
  if (!ReadExact(reader, bytes, sizeof bytes) || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if (LoadU16(bytes + 14 + 14) != 8) return false;
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* entry = bytes + 54 + 4 * i;
    SetEntry(palette, i, entry[2], entry[1], entry[0]);
  }
  palette.entries16[0] &= 0x7FFF;
  palette.entries32[0] &= 0x00FFFFFF;
  return true;
}

bool ReadPngPalette(PackageReader& reader, Palette& palette) {
  if (!CheckSignature(reader)) return false;
  PngRead read(reader);
  if (!read.Ready() || setjmp(png_jmpbuf(read.png_))) return false;
  png_read_info(read.png_, read.info_);
  if (png_get_bit_depth(read.png_, read.info_) * png_get_channels(read.png_, read.info_) != 8) return false;
  png_colorp colours = nullptr;
  int count = 0;
  if (!png_get_PLTE(read.png_, read.info_, &colours, &count)) return false;
  for (int i = 0; i < count && i < 256; ++i)
    SetEntry(palette, i, colours[i].red, colours[i].green, colours[i].blue);
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  png_get_tRNS(read.png_, read.info_, &alphas, &alphaCount, nullptr);
  for (int i = 0; i < alphaCount && i < 256; ++i) {
    if (alphas[i] == 0) palette.entries16[i] &= 0x7FFF;
    palette.entries32[i] = (palette.entries32[i] & 0x00FFFFFF) | static_cast<std::uint32_t>(alphas[i]) << 24;
  }
  return true;
}

}  // namespace

bool Palette::Load(const char* path, const PackageSet* set) {
  PackageReader reader;
  if (!path || !(set ? reader.Open(path, set) : reader.Open(path))) return false;
  if (ReadBrpa(reader, *this)) return true;
  reader.Seek(0, 0);
  if (ReadBmpPalette(reader, *this)) return true;
  reader.Seek(0, 0);
  return ReadPngPalette(reader, *this);
}

}  // namespace Brel
