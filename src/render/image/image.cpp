#include "render/image/image.h"

#include "host/files/byte_order.h"
#include "host/files/zlib_buffer.h"
#include "host/memory/allocator.h"
#include "host/package/package_reader.h"

#include <cstring>
#include <vector>

namespace Brel {

namespace {

// Largest buffer a decoder makes; keeps every size product inside 32 bits.
constexpr std::uint64_t kMaxBufferBytes = 0x7FFFFFFF;

// Deflate gives at most 258 bytes for a two-bit match, so a stream of n bytes inflates to under 1032 n
// (plus a little for a tiny stream): a picture larger than that cannot be in the file, and is refused
// before its buffers are made.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 4096;

std::uint16_t ToArgb1555(std::uint32_t red, std::uint32_t green, std::uint32_t blue, bool opaque) {
  return static_cast<std::uint16_t>((opaque ? 0x8000 : 0) | (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
}

// The pixel ANDed with the mask, moved so the mask's lowest set bit lands on `bit`; 0 for a zero mask.
std::uint32_t MaskedChannel(std::uint32_t pixel, std::uint32_t mask, std::uint32_t bit) {
  if (mask == 0) return 0;
  std::uint32_t value = pixel & mask;
  const int low = __builtin_ctz(mask);
  return low >= static_cast<int>(bit) ? value >> (low - bit) : value << (bit - low);
}

}  // namespace

bool ReadExact(PackageReader& reader, void* destination, std::uint32_t count) {
  if (count == 0) return true;
  return reader.Read(destination, count) && reader.GetLastCount() == count;
}

bool MatchSignature(PackageReader& reader, const char* signature, std::uint32_t length) {
  std::uint8_t bytes[8];
  const std::uint32_t start = reader.Tell();
  if (length <= sizeof bytes && ReadExact(reader, bytes, length) &&
      std::memcmp(bytes, signature, length) == 0)
    return true;
  reader.Seek(static_cast<std::int32_t>(start), 0);
  return false;
}

std::uint32_t BytesRemaining(PackageReader& reader) {
  const std::uint32_t size = reader.GetSize();
  const std::uint32_t position = reader.Tell();
  return position < size ? size - position : 0;
}

void Image::Release() {
  Allocator::Free(pixels, Allocator::kSystem);
  pixels = nullptr;
}

bool Image::Allocate(std::uint64_t bytes) {
  Release();
  if (bytes == 0 || bytes > kMaxBufferBytes) return false;
  pixels = static_cast<std::uint8_t*>(Allocator::Alloc(Allocator::kSystem, bytes));
  if (pixels) std::memset(pixels, 0, bytes);
  return pixels != nullptr;
}

void Image::CopyFrom(const RawPicture& picture) {
  Release();
  width = picture.width;
  height = picture.height;
  stride = picture.stride;
  bitsPerPixel = picture.bitsPerPixel;
  x = y = 0;
  const std::uint64_t bytes = BufferBytes();
  if (picture.pixels && Allocate(bytes)) std::memcpy(pixels, picture.pixels, bytes);
}

bool Image::Load(const char* path, const Palette* palette, const PackageSet* set) {
  PackageReader reader;
  if (!path || !(set ? reader.Open(path, set) : reader.Open(path))) return false;
  return Decode(reader, palette);
}

bool Image::Decode(PackageReader& reader, const Palette* palette) {
  return ReadEngineBitmap(reader) || ReadBmp(reader, palette) || ReadPng(reader, palette);
}

bool Image::ReadEngineBitmap(PackageReader& reader) {
  std::uint8_t header[22];
  if (!MatchSignature(reader, "BRBM", 4)) return false;
  Release();
  if (!ReadExact(reader, header + 4, 18)) return false;
  const std::uint8_t depth = header[5];
  const std::uint32_t fileWidth = LoadU32(header + 6);
  const std::uint32_t fileHeight = LoadU32(header + 10);
  const std::uint32_t fileStride = LoadU32(header + 14);
  const std::uint32_t packed = LoadU32(header + 18);
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  if (fileWidth > kMaxImageSide || fileHeight > kMaxImageSide || fileStride < fileWidth ||
      fileStride > kMaxImageSide)
    return false;
  bitsPerPixel = depth;
  width = fileWidth;
  height = fileHeight;
  stride = fileStride;
  x = y = 0;
  if (packed == 0) return true;
  const std::uint64_t bytes = BufferBytes();
  if (bytes == 0 || bytes > kMaxBufferBytes || packed > BytesRemaining(reader) ||
      bytes > packed * kMaxInflateRatio + kInflateSlack)
    return false;
  std::vector<std::uint8_t> stream(packed);
  if (!ReadExact(reader, stream.data(), packed) || !Allocate(bytes)) return false;
  // One spare byte of room tells an over-long stream from an exact one.
  std::vector<std::uint8_t> inflated(bytes + 1);
  const std::uint32_t got =
      ZUncompress(stream.data(), packed, inflated.data(), static_cast<std::uint32_t>(bytes + 1));
  if (got != bytes) {
    Release();
    return false;
  }
  std::memcpy(pixels, inflated.data(), bytes);
  return true;
}

bool Image::ReadBmp(PackageReader& reader, const Palette* palette) {
  std::uint8_t fileHeader[14];
  const std::uint32_t start = reader.Tell();
  if (!ReadExact(reader, fileHeader, 14)) {
    reader.Seek(static_cast<std::int32_t>(start), 0);
    return false;
  }
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
    reader.Seek(-14, 1);
    return false;
  }
  const std::uint32_t fileSize = LoadU32(fileHeader + 2);
  const std::uint32_t dataOffset = LoadU32(fileHeader + 10);
  if (fileSize < 14 + 40 || fileSize - 14 > BytesRemaining(reader)) return false;
  std::vector<std::uint8_t> body(fileSize - 14);
  if (!ReadExact(reader, body.data(), static_cast<std::uint32_t>(body.size()))) return false;
  const std::uint8_t* info = body.data();  // offsets below are from the info header
  const std::int32_t infoWidth = LoadI32(info + 4);
  const std::int32_t infoHeight = LoadI32(info + 8);
  const std::uint32_t e = LoadU16(info + 14);
  const std::uint32_t compression = LoadU32(info + 16);
  if (infoWidth <= 0 || infoHeight <= 0 || infoWidth > static_cast<std::int32_t>(kMaxImageSide) ||
      infoHeight > static_cast<std::int32_t>(kMaxImageSide) || e == 0 || e > 32)
    return false;
  // Above 8 bits only the whole-byte depths exist; any other would be read with fewer bytes a pixel than
  // its conversion takes.
  if (e > 8 && e != 16 && e != 24 && e != 32) return false;

  const std::uint32_t r = bitsPerPixel;
  std::uint32_t result = r;
  if (r == 0) {
    result = e < 8 ? 8 : e;
    if (result == 8 && !palette) result = 16;
  } else if (r == 8) {
    result = e > 8 ? e : 8;
  } else if (r == 32 && e <= 24) {
    result = 24;
  }
  if (result != 8 && result != 16 && result != 24 && result != 32) return false;

  const std::uint32_t w = static_cast<std::uint32_t>(infoWidth);
  const std::uint32_t h = static_cast<std::uint32_t>(infoHeight);
  // Depths below 8 are read a byte a pixel and 16 without masks three bytes a pixel: such files are not
  // decoded properly, but are never read outside their rows.
  const std::uint32_t sourceBytes = e <= 8 ? 1 : (e == 16 && compression != 3) ? 3 : e / 8;
  const std::uint64_t sourceRow = ((static_cast<std::uint64_t>(w) * sourceBytes * 8 + 31) / 32) * 4;
  const std::uint64_t dataStart = dataOffset >= 14 ? dataOffset - 14 : ~0ull;
  if (dataStart > body.size() || sourceRow * h > body.size() - dataStart) return false;
  std::uint16_t table16[256] = {};
  std::uint32_t table32[256] = {};
  if (e <= 8) {
    const std::uint32_t entries = 1u << e;
    if (40 + entries * 4 > body.size()) return false;
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::uint8_t* entry = info + 40 + i * 4;
      table16[i] = ToArgb1555(entry[2], entry[1], entry[0], i != 0);
      table32[i] = (i != 0 ? 0xFF000000u : 0) | entry[2] << 16 | entry[1] << 8 | entry[0];
    }
  }
  std::uint32_t masks[4] = {};  // red, green, blue, alpha
  // Two-byte pixels with masks asked for at depth 24 also go through the masks: the 24-bit conversion
  // reads three bytes a pixel, one past a 16-bit pixel (and past the body at its last).
  const bool sixteenBitsAt24 = result == 24 && e == 16;
  const bool bitfields = compression == 3 && (result == 16 || result == 32 || sixteenBitsAt24);
  if (bitfields) {
    if (56 > body.size()) return false;
    for (int k = 0; k < 4; ++k) masks[k] = LoadU32(info + 40 + 4 * k);
  }

  Release();
  bitsPerPixel = static_cast<std::uint8_t>(result);
  width = w;
  height = h;
  stride = (w + 3) & ~3u;
  x = y = 0;
  if (!Allocate(BufferBytes())) return false;
  const std::uint32_t outBytes = BytesPerPixel(bitsPerPixel);
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::uint8_t* source = body.data() + dataStart + (h - 1 - row) * sourceRow;
    std::uint8_t* out = pixels + static_cast<std::uint64_t>(row) * stride * outBytes;
    for (std::uint32_t column = 0; column < w; ++column, source += sourceBytes, out += outBytes) {
      if (bitfields) {
        std::uint32_t pixel = 0;
        for (std::uint32_t b = 0; b < sourceBytes; ++b)
          pixel |= static_cast<std::uint32_t>(source[b]) << (8 * b);
        std::uint32_t value = MaskedChannel(pixel, masks[2], 0) | MaskedChannel(pixel, masks[1], 8) |
                              MaskedChannel(pixel, masks[0], 16) | MaskedChannel(pixel, masks[3], 24);
        if (sixteenBitsAt24) value |= 0xFF000000u;  // depth 24 is opaque
        std::memcpy(out, &value, outBytes == 2 ? 2 : 4);
        continue;
      }
      switch (result) {
        case 8: out[0] = source[0]; break;
        case 16: {
          std::uint16_t value = 0;
          if (e <= 8)
            value = table16[source[0]];
          else
            value = ToArgb1555(source[2], source[1], source[0], source[0] | source[1] | source[2]);
          std::memcpy(out, &value, 2);
          break;
        }
        case 24:
          if (e <= 8) {
            std::memcpy(out, &table32[source[0]], 4);
          } else if (source[0] == 0 && source[1] == 255 && source[2] == 0) {
            std::memset(out, 0, 4);
          } else {
            out[0] = source[0];
            out[1] = source[1];
            out[2] = source[2];
            out[3] = 255;
          }
          break;
        default:
          std::memcpy(out, source, sourceBytes >= 4 ? 4 : sourceBytes);
          if (sourceBytes < 4) out[3] = 255;
          break;
      }
    }
  }
  return true;
}

}  // namespace Brel
