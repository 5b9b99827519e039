#include "support/checksum_fixups.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "image_files.h"
#include "sound_files.h"

namespace vemra::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::size_t> Find(const Bytes& bytes, std::string_view what) {
  std::vector<std::size_t> found;
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), what.begin(), what.end())) != bytes.end();
       ++at)
    found.push_back(static_cast<std::size_t>(at - bytes.begin()));
  return found;
}

struct OggPages {
  int accepted = 0;
  int refused = 0;  // stretches libogg skipped, a page with a wrong checksum among them
};

OggPages ReadOggPages(const Bytes& bytes) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  std::memcpy(ogg_sync_buffer(&sync, static_cast<long>(bytes.size())), bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  OggPages pages;
  ogg_page page;
  for (int result; (result = ogg_sync_pageout(&sync, &page)) != 0;)
    ++(result > 0 ? pages.accepted : pages.refused);
  ogg_sync_clear(&sync);
  return pages;
}

Bytes MakeOgg() { return soundgen::EncodeOgg(soundgen::MakeTone(4000, 2, 22050), 2, 22050, 0.0f); }

// libpng's simplified reader refuses a critical chunk whose checksum is wrong.
bool DecodeWithLibpng(const Bytes& file, Bytes& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

Bytes MakeIndexedPng() {
  assets::Rgba picture(1, 1);
  picture.Set(0, 0, 0x204060FFu);
  assets::PngOptions indexed;
  indexed.kind = assets::PngKind::Indexed;
  return assets::WritePng(picture, indexed);
}

TEST(ChecksumFixupsTest, DamagedOggPagesPassLiboggsCheckAgainWithTheirNewBytes) {
  const Bytes file = MakeOgg();
  const std::vector<std::size_t> pageStarts = Find(file, "OggS");
  ASSERT_GE(pageStarts.size(), 3u);
  ASSERT_EQ(ReadOggPages(file).accepted, static_cast<int>(pageStarts.size()));

  // The last body byte of every page.
  Bytes damaged = file;
  std::vector<std::size_t> changed;
  for (std::size_t i = 1; i < pageStarts.size(); ++i) changed.push_back(pageStarts[i] - 1);
  changed.push_back(file.size() - 1);
  for (const std::size_t at : changed) damaged[at] ^= 0x5A;
  EXPECT_EQ(ReadOggPages(damaged).accepted, 0);

  FixOggPageChecksums(damaged);
  const OggPages pages = ReadOggPages(damaged);
  EXPECT_EQ(pages.accepted, static_cast<int>(pageStarts.size()));
  EXPECT_EQ(pages.refused, 0);
  for (const std::size_t at : changed) EXPECT_NE(damaged[at], file[at]) << at;
}

TEST(ChecksumFixupsTest, DamagedPngChunksPassLibpngsCheckAgainWithTheirNewBytes) {
  const Bytes file = MakeIndexedPng();
  Bytes pixel;
  ASSERT_TRUE(DecodeWithLibpng(file, pixel));
  ASSERT_EQ(pixel[0], 0x20);

  const std::vector<std::size_t> palettes = Find(file, "PLTE");
  ASSERT_EQ(palettes.size(), 1u);
  Bytes damaged = file;
  damaged[palettes[0] + 4] = 0x90;  // the red of the only entry
  EXPECT_FALSE(DecodeWithLibpng(damaged, pixel));

  FixPngChunkChecksums(damaged);
  ASSERT_TRUE(DecodeWithLibpng(damaged, pixel));
  EXPECT_EQ(pixel[0], 0x90);
}

// What cannot be checked whole is left as it is: a page or chunk cut short by the end of the bytes, a
// capture pattern with no page behind it, and bytes that are not a PNG at all.
TEST(ChecksumFixupsTest, LeavesWhatItCannotCheckAlone) {
  const Bytes ogg = MakeOgg();
  const std::vector<std::size_t> pageStarts = Find(ogg, "OggS");
  ASSERT_GE(pageStarts.size(), 3u);
  const Bytes png = MakeIndexedPng();
  const std::vector<std::size_t> data = Find(png, "IDAT");
  ASSERT_EQ(data.size(), 1u);
  Bytes notPng = png;
  notPng[1] = 'Q';
  notPng[Find(png, "PLTE")[0] + 4] ^= 0xFF;
  const Bytes capturePatternOnly = {'x', 'O', 'g', 'g', 'S', 0, 0};

  struct Case {
    const char* what;
    Bytes bytes;
    void (*fix)(std::span<std::uint8_t>);
  };
  const Case cases[] = {
      {"Ogg cut in a page header", Bytes(ogg.begin(), ogg.begin() + pageStarts[1] + 28), FixOggPageChecksums},
      {"Ogg cut in a page body", Bytes(ogg.begin(), ogg.begin() + pageStarts[2] - 5), FixOggPageChecksums},
      {"capture pattern only", capturePatternOnly, FixOggPageChecksums},
      {"PNG cut in a chunk", Bytes(png.begin(), png.begin() + data[0] + 6), FixPngChunkChecksums},
      {"not a PNG", notPng, FixPngChunkChecksums},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.bytes;
    c.fix(bytes);
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace vemra::test
