#include "render/image/dds_image.h"
#include "render/image/image.h"
#include "host/package/package_reader.h"
#include "image_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace {

namespace assets = vemra::assets;
using assets::Bytes;
using assets::Rgba;
using vemra::testing::TempFolder;

// 3 x 2: red, green, blue / black, half-transparent white, transparent black.
Rgba Sample() {
  Rgba picture(3, 2);
  const std::uint32_t colours[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x000000FF, 0xFFFFFF80, 0x00000000};
  for (std::uint32_t i = 0; i < 6; ++i) picture.Set(i % 3, i / 3, colours[i]);
  return picture;
}

// A pixel of a 24/32-bit image as 0xAARRGGBB (memory B, G, R, A).
std::uint32_t Pixel32(const Brel::Image& image, std::uint32_t x, std::uint32_t y) {
  std::uint32_t value;
  std::memcpy(&value, image.pixels + (static_cast<std::size_t>(y) * image.stride + x) * 4, 4);
  return value;
}
std::uint32_t PixelAt(const Brel::Image& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = static_cast<std::size_t>(y) * image.stride + x;
  if (image.bitsPerPixel == 8) return image.pixels[at];
  if (image.bitsPerPixel == 16) return image.pixels[2 * at] | image.pixels[2 * at + 1] << 8;
  return Pixel32(image, x, y);
}

Bytes Cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

Bytes Brbm(std::uint8_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
           const Bytes& packed, std::uint32_t packedSize) {
  Bytes out = {'B', 'R', 'B', 'M', 0, depth};
  for (std::uint32_t value : {width, height, stride, packedSize})
    for (int i = 0; i < 4; ++i) out.push_back((value >> (8 * i)) & 0xFF);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// A 2 x 1 24-bit BMP written out byte by byte: a blue pixel and a pure green one, row padded to 8.
const Bytes kHandBmp = {'B', 'M', 62, 0, 0,   0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                        40,  0,   0,  0, 2,   0, 0, 0, 1, 0, 0,  0, 1, 0, 24, 0,
                        0,   0,   0,  0, 8,   0, 0, 0,                            // info header
                        0,   0,   0,  0, 0,   0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,  //
                        255, 0,   0,  0, 255, 0, 0, 0};                           // B G R, B G R, pad

struct Case {
  const char* name;
  std::function<Bytes()> file;
  std::uint8_t requested;
  bool withPalette;
  bool decodes;
  std::uint8_t depth = 0;
  std::uint32_t stride = 0;
  std::vector<std::array<std::uint32_t, 3>> pixels = {};  // x, y, value
};

TEST(ImageDecoders, DecodeEachFormatAndDepthRule) {
  const Rgba sample = Sample();
  Rgba grey(2, 1);
  grey.Set(0, 0, 0x404040FF);
  grey.Set(1, 0, 0xF0F0F0FF);
  const std::vector<std::uint8_t> indices = {0, 1, 2, 2, 1, 0};
  const std::vector<std::uint32_t> bmpPalette = {0x112233, 0xFF0000, 0x00FF00};
  Bytes packed32 = assets::WriteBrbm32(sample, 4);
  const std::vector<Case> cases = {
      {"png rgba",
       [&] { return assets::WritePng(sample); },
       0,
       false,
       true,
       32,
       3,
       {{0, 0, 0xFFFF0000}, {2, 0, 0xFF0000FF}, {1, 1, 0x80FFFFFF}, {2, 1, 0}}},
      {"png 16-bit rgba keeps the high bytes",
       [&] { return assets::WritePng(sample, {.kind = assets::PngKind::Rgba16}); },
       0,
       false,
       true,
       32,
       3,
       {{0, 0, 0xFFFF0000}, {1, 1, 0x80FFFFFF}}},
      {"png grey",
       [&] { return assets::WritePng(grey, {.kind = assets::PngKind::Grey}); },
       0,
       false,
       true,
       32,
       2,
       {{0, 0, 0xFF404040}, {1, 0, 0xFFF0F0F0}}},
      {"png palette + tRNS expands",
       [&] { return assets::WritePng(sample, {.kind = assets::PngKind::Indexed}); },
       0,
       false,
       true,
       32,
       3,
       {{1, 0, 0xFF00FF00}, {1, 1, 0x80FFFFFF}, {2, 1, 0x00000000}}},
      {"png palette kept as indices",
       [&] { return assets::WritePng(sample, {.kind = assets::PngKind::Indexed}); },
       8,
       false,
       true,
       8,
       3,
       {{0, 0, 0}, {2, 0, 2}, {2, 1, 5}}},
      {"png rgb + tRNS key",
       [&] {
         return assets::WritePng(sample,
                                 {.kind = assets::PngKind::Rgb, .rgbKey = true, .keyColour = 0x00FF00});
       },
       0,
       false,
       true,
       32,
       3,
       {{0, 0, 0xFFFF0000}, {1, 0, 0x0000FF00}, {0, 1, 0xFF000000}}},
      {"png interlaced is refused", [&] { return assets::WritePng(sample, {.interlaced = true}); }, 0, false,
       false},
      {"png truncated", [&] { return Cut(assets::WritePng(sample), 40); }, 0, false, false},
      {"bmp 24-bit: green is the key",
       [&] { return assets::WriteBmp24(sample); },
       0,
       false,
       true,
       24,
       4,
       {{0, 0, 0xFFFF0000}, {1, 0, 0}, {0, 1, 0xFF000000}}},
      {"bmp 24-bit at depth 16: black is the key",
       [&] { return assets::WriteBmp24(sample); },
       16,
       false,
       true,
       16,
       4,
       {{0, 0, 0xFC00}, {1, 0, 0x83E0}, {0, 1, 0x0000}, {1, 1, 0xFFFF}}},
      {"bmp 32-bit bitfields",
       [&] { return assets::WriteBmp32Bitfields(sample); },
       0,
       false,
       true,
       32,
       4,
       {{0, 0, 0xFFFF0000}, {1, 1, 0x80FFFFFF}, {2, 1, 0}}},
      {"bmp 8-bit with a palette keeps indices",
       [&] { return assets::WriteBmp8(3, 2, indices, bmpPalette); },
       0,
       true,
       true,
       8,
       4,
       {{0, 0, 0}, {2, 0, 2}, {0, 1, 2}}},
      {"bmp 8-bit without a palette: 16-bit, entry 0 clear",
       [&] { return assets::WriteBmp8(3, 2, indices, bmpPalette); },
       0,
       false,
       true,
       16,
       4,
       {{0, 0, 0x0000 | 2 << 10 | 4 << 5 | 6}, {1, 0, 0xFC00}, {2, 0, 0x83E0}}},
      {"bmp 8-bit as true colour",
       [&] { return assets::WriteBmp8(3, 2, indices, bmpPalette); },
       32,
       false,
       true,
       24,
       4,
       {{0, 0, 0x00112233}, {1, 0, 0xFFFF0000}}},
      {"bmp written by hand",
       [&] { return kHandBmp; },
       0,
       false,
       true,
       24,
       4,
       {{0, 0, 0xFF0000FF}, {1, 0, 0}}},
      {"bmp rows beyond the file", [&] { return Cut(kHandBmp, 58); }, 0, false, false},
      {"bmp data offset beyond the file",
       [&] {
         Bytes bytes = kHandBmp;
         bytes[10] = 200;
         return bytes;
       },
       0, false, false},
      {"brbm 32-bit",
       [&] { return packed32; },
       0,
       false,
       true,
       32,
       4,
       {{0, 0, 0xFFFF0000}, {1, 1, 0x80FFFFFF}}},
      {"brbm truncated", [&] { return Cut(packed32, packed32.size() - 3); }, 0, false, false},
      {"brbm stride below width",
       [&] {
         return Brbm(32, 3, 2, 2, Bytes(packed32.begin() + 22, packed32.end()),
                     static_cast<std::uint32_t>(packed32.size() - 22));
       },
       0, false, false},
      {"brbm inflating short of stride x height",
       [&] {
         return Brbm(32, 3, 3, 4, Bytes(packed32.begin() + 22, packed32.end()),
                     static_cast<std::uint32_t>(packed32.size() - 22));
       },
       0, false, false},
      {"brbm packed size beyond the file",
       [&] {
         return Brbm(32, 3, 2, 4, {1, 2, 3}, 0x7FFFFFFF);
       },
       0, false, false},
      {"brbm huge sides", [&] { return Brbm(32, 0x10000, 0x10000, 0x10000, {1}, 1); }, 0, false, false},
      {"unknown file", [&] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0}; }, 0,
       false, false},
  };
  TempFolder folder;
  Brel::Palette palette;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write("picture", c.file());
    Brel::Image image;
    image.bitsPerPixel = c.requested;
    Brel::PackageReader reader;
    ASSERT_TRUE(reader.Open(path.c_str(), nullptr));
    const bool decoded = image.Decode(reader, c.withPalette ? &palette : nullptr);
    EXPECT_EQ(decoded && image.pixels != nullptr, c.decodes);
    if (!c.decodes || !decoded) continue;
    EXPECT_EQ(image.bitsPerPixel, c.depth);
    EXPECT_EQ(image.stride, c.stride);
    for (const auto& [x, y, value] : c.pixels) EXPECT_EQ(PixelAt(image, x, y), value) << x << "," << y;
  }
}

TEST(ImageDecoders, EngineBitmapOfPackedSizeZeroHasNoPixels) {
  TempFolder folder;
  const std::string path = folder.Write("empty.brbm", Brbm(32, 5, 7, 8, {}, 0));
  Brel::Image image;
  ASSERT_TRUE(image.Load(path.c_str(), nullptr, nullptr));
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 5u);
  EXPECT_EQ(image.height, 7u);
}

// The process's peak resident memory in MiB.
long PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A few bytes of stream cannot hold a picture of gigabytes: such a file is refused before the picture's
// buffers are made (a 140-byte file once took 2 GB this way).
TEST(ImageDecoders, EngineBitmapLargerThanItsStreamCanHoldIsRefusedWithoutItsBuffers) {
  const Bytes packed = {0x78, 0x9c, 0x0b, 0x30, 0x10, 0x28, 0x58, 0x90, 0xa0, 0x70, 0xf1, 0xe3, 0x04, 0x83};
  const auto size = static_cast<std::uint32_t>(packed.size());
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"stride of 134 million pixels", Brbm(32, 5, 3, 0x08000006, packed, size)},
      {"largest sides from 14 bytes", Brbm(32, 16384, 16384, 16384, packed, size)},
      {"8-bit sides beyond the stream", Brbm(8, 4096, 4096, 4096, packed, size)},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long peak = PeakMiB();
    Brel::Image image;
    EXPECT_FALSE(image.Load(folder.Write("big.brbm", c.file).c_str(), nullptr, nullptr));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_LT(PeakMiB() - peak, 256) << "memory was touched for a picture the file cannot hold";
  }
}

// A PNG whose header promises `width` x `height` RGBA pixels, followed by one IDAT of `rows` zero rows
// of that width: few bytes, however large the promise.
Bytes PromisingPng(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&out](const char* type, const Bytes& body) {
    for (int i = 3; i >= 0; --i) out.push_back((body.size() >> (8 * i)) & 0xFF);
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    for (int i = 3; i >= 0; --i) out.push_back((crc >> (8 * i)) & 0xFF);
  };
  Bytes header;
  for (std::uint32_t side : {width, height})
    for (int i = 3; i >= 0; --i) header.push_back((side >> (8 * i)) & 0xFF);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, not interlaced
  chunk("IHDR", header);
  const Bytes raw(static_cast<std::size_t>(rows) * (4 * width + 1), 0);
  Bytes packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, raw.data(), raw.size());
  packed.resize(packedSize);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return out;
}

// A header of 16384 x 16384 over a few bytes of data once had its whole gigabyte allocated and cleared
// before the first row failed: the rows must fit in what the data can inflate to.
TEST(ImageDecoders, PngLargerThanItsDataCanInflateToIsRefusedWithoutItsBuffer) {
  TempFolder folder;
  const long peak = PeakMiB();
  Brel::Image image;
  EXPECT_FALSE(image.Load(folder.Write("big.png", PromisingPng(16384, 16384, 1)).c_str(), nullptr, nullptr));
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_LT(PeakMiB() - peak, 10) << "memory was touched for a picture the file cannot hold";

  // Data that does hold the rows still decodes, however well it packed.
  ASSERT_TRUE(image.Load(folder.Write("full.png", PromisingPng(512, 512, 512)).c_str(), nullptr, nullptr));
  EXPECT_EQ(image.width, 512u);
  EXPECT_EQ(Pixel32(image, 511, 511), 0u);
}

// A bit count between the whole-byte depths (a fuzzing find: 23 bits read two bytes a pixel and converted
// three, past the end of the file's body) is refused at every requested depth.
TEST(ImageDecoders, BmpBitCountsBetweenTheByteDepthsAreRefused) {
  TempFolder folder;
  for (const std::uint16_t bits : {9, 12, 15, 17, 23, 25, 31}) {
    Bytes file = assets::WriteBmp24(Sample());
    std::memcpy(file.data() + 28, &bits, 2);
    const std::string path = folder.Write("odd.bmp", file);
    for (const std::uint8_t depth : {0, 8, 32}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, depth " << int(depth));
      Brel::Image image;
      image.bitsPerPixel = depth;
      EXPECT_FALSE(image.Load(path.c_str(), nullptr, nullptr));
    }
  }
}

// A 2 x 1 BMP of 16-bit pixels with 5-6-5 masks, its body ending with the second pixel: asked for at
// depth 24 or 32, each pixel is read from its own two bytes (the 24-bit path once read a third, past the
// body: the sanitizer build sees it).
TEST(ImageDecoders, SixteenBitMaskedBmpReadsOnlyItsOwnBytesAtEveryDepth) {
  Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0};
  const auto put = [&file](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(i < 4 ? (value >> (8 * i)) & 0xFF : 0);
  };
  put(40, 4), put(2, 4), put(1, 4), put(1, 2), put(16, 2), put(3, 4), put(4, 4), put(0, 16);  // info header
  put(0xF800, 4), put(0x07E0, 4), put(0x001F, 4), put(0, 4);                                  // masks
  put(0xF800, 2), put(0x001F, 2);                                                             // red, blue
  const std::uint32_t size = static_cast<std::uint32_t>(file.size());
  std::memcpy(file.data() + 2, &size, 4);
  TempFolder folder;
  const std::string path = folder.Write("masked16.bmp", file);
  for (const std::uint8_t depth : {24, 32}) {
    SCOPED_TRACE(int(depth));
    Brel::Image image;
    image.bitsPerPixel = depth;
    ASSERT_TRUE(image.Load(path.c_str(), nullptr, nullptr));
    EXPECT_NE(Pixel32(image, 0, 0) & 0x00FF0000u, 0u);  // red
    EXPECT_EQ(Pixel32(image, 0, 0) & 0x0000FFFFu, 0u);
    EXPECT_NE(Pixel32(image, 1, 0) & 0x000000FFu, 0u);  // blue
    EXPECT_EQ(Pixel32(image, 1, 0) & 0x00FFFF00u, 0u);
  }
}

struct DdsCase {
  const char* name;
  std::function<Bytes()> file;
  bool reads;
  vemra::gpu::Format format = vemra::gpu::Format::Unknown;
  std::uint32_t mips = 0;
  std::vector<std::uint32_t> levelBytes = {};
};

Bytes WithCode(Bytes bytes, const char* code) {
  std::memcpy(bytes.data() + 84, code, 4);
  return bytes;
}
Bytes WithU32(Bytes bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = (value >> (8 * i)) & 0xFF;
  return bytes;
}

TEST(DdsReader, ReadsLevelsFromSizeAndFormatAndRefusesBadFiles) {
  Rgba square(32, 32), wide(8, 2);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) square.Set(x, y, (x * 8) << 24 | (y * 8) << 16 | 0xFF);
  const Bytes bc3 = assets::WriteDds(square, assets::DdsFormat::Bc3, 5);
  const Bytes bc1 = assets::WriteDds(wide, assets::DdsFormat::Bc1, 0);
  using F = vemra::gpu::Format;
  const std::vector<DdsCase> cases = {
      {"dxt5 with 5 mips", [&] { return bc3; }, true, F::BC3_UNorm, 5, {1024, 256, 64, 16, 16}},
      {"dxt1 full chain of a wide picture", [&] { return bc1; }, true, F::BC1_UNorm, 4, {16, 8, 8, 8}},
      {"dxt3 code", [&] { return WithCode(bc3, "DXT3"); }, true, F::BC2_UNorm, 5, {1024, 256, 64, 16, 16}},
      {"pitch field is not trusted",
       [&] { return WithU32(bc3, 20, 16); },
       true,
       F::BC3_UNorm,
       5,
       {1024, 256, 64, 16, 16}},
      {"mip count 0 means one level", [&] { return WithU32(bc3, 28, 0); }, true, F::BC3_UNorm, 1, {1024}},
      {"unknown code", [&] { return WithCode(bc3, "ABCD"); }, false},
      {"truncated", [&] { return Cut(bc3, bc3.size() - 1); }, false},
      {"more mips than the chain", [&] { return WithU32(bc3, 28, 7); }, false},
      {"width 0", [&] { return WithU32(bc3, 16, 0); }, false},
      {"height above 16384", [&] { return WithU32(bc3, 12, 16385); }, false},
      {"header cut", [&] { return Cut(bc3, 60); }, false},
  };
  TempFolder folder;
  for (const DdsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.file();
    const std::string path = folder.Write("picture.dds", bytes);
    Brel::PackageReader reader;
    ASSERT_TRUE(reader.Open(path.c_str(), nullptr));
    Brel::DdsImage dds;
    ASSERT_EQ(Brel::ReadDds(reader, dds), c.reads);
    if (!c.reads) continue;
    EXPECT_EQ(dds.format, c.format);
    ASSERT_EQ(dds.mipLevels, c.mips);
    for (std::uint32_t level = 0; level + 1 < c.mips; ++level) {
      const auto* here = static_cast<const std::uint8_t*>(dds.levels[level].data);
      const auto* next = static_cast<const std::uint8_t*>(dds.levels[level + 1].data);
      EXPECT_EQ(static_cast<std::uint32_t>(next - here), c.levelBytes[level]) << level;
    }
    // Level 0 is the bytes right after the 128-byte header.
    EXPECT_EQ(std::memcmp(dds.levels[0].data, bytes.data() + 128, c.levelBytes[0]), 0);
  }
}

TEST(DdsReader, LeavesOtherFilesWhereTheyStood) {
  TempFolder folder;
  const std::string path = folder.Write("picture.png", assets::WritePng(Sample()));
  Brel::PackageReader reader;
  ASSERT_TRUE(reader.Open(path.c_str(), nullptr));
  Brel::DdsImage dds;
  EXPECT_FALSE(Brel::ReadDds(reader, dds));
  Brel::Image image;
  EXPECT_TRUE(image.Decode(reader, nullptr));
  EXPECT_EQ(image.width, 3u);
}

TEST(Palettes, LoadFromEachFileKind) {
  TempFolder folder;
  std::uint16_t entries16[256];
  std::uint32_t entries32[256];
  for (int i = 0; i < 256; ++i)
    entries16[i] = static_cast<std::uint16_t>(i * 257), entries32[i] = 0x01000001u * i;
  Brel::Palette fromBrpa;
  ASSERT_TRUE(
      fromBrpa.Load(folder.Write("a.brpa", assets::WriteBrpa(entries16, entries32)).c_str(), nullptr));
  EXPECT_EQ(fromBrpa.entries16[9], 9 * 257);
  EXPECT_EQ(fromBrpa.entries32[200], 0x01000001u * 200);

  Brel::Palette fromBmp;
  ASSERT_TRUE(fromBmp.Load(folder.Write("a.bmp", assets::WriteBmp8(1, 1, {0}, {0x112233, 0xFF0000})).c_str(),
                           nullptr));
  EXPECT_EQ(fromBmp.entries32[0], 0x00112233u);
  EXPECT_EQ(fromBmp.entries16[0], 2 << 10 | 4 << 5 | 6);
  EXPECT_EQ(fromBmp.entries32[1], 0xFFFF0000u);
  EXPECT_EQ(fromBmp.entries16[1], 0xFC00);

  Brel::Palette fromPng;
  const std::string png =
      folder.Write("a.png", assets::WritePng(Sample(), {.kind = assets::PngKind::Indexed}));
  ASSERT_TRUE(fromPng.Load(png.c_str(), nullptr));
  EXPECT_EQ(fromPng.entries32[1], 0xFF00FF00u);
  EXPECT_EQ(fromPng.entries32[4], 0x80FFFFFFu);
  EXPECT_EQ(fromPng.entries16[4], 0xFFFF);
  EXPECT_EQ(fromPng.entries16[5], 0x0000);
  EXPECT_EQ(fromPng.entries32[6], 0u);  // beyond the file's palette: untouched

  Brel::Palette none;
  EXPECT_FALSE(none.Load(folder.Write("a.txt", {'h', 'e', 'l', 'l', 'o'}).c_str(), nullptr));
  EXPECT_FALSE(none.Load(folder.Write("rgba.png", assets::WritePng(Sample())).c_str(), nullptr));
}

}  // namespace
