// Picture files: the first byte picks the depth asked for and whether a palette is at hand, the rest is
// the file, read as an engine bitmap, BMP or PNG, as a DDS file and as a palette file. PNG chunk checksums
// are put back after mutation, or libpng would refuse nearly every mutated chunk before decoding it.
#include <vector>

#include "fuzz_support.h"
#include "host/package/package_reader.h"
#include "render/image/dds_image.h"
#include "render/image/image.h"
#include "support/checksum_fixups.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vemra::fuzz::EnterScratchFolder();
  std::vector<std::uint8_t> file(data + 1, data + size);
  vemra::test::FixPngChunkChecksums(file);
  vemra::fuzz::WriteInput(file.data(), file.size());
  const std::uint8_t depths[] = {0, 8, 32};
  const std::uint8_t choice = data[0];

  Brel::Palette palette;
  for (std::uint32_t i = 0; i < 256; ++i) {
    palette.entries16[i] = static_cast<std::uint16_t>(i * 0x0101);
    palette.entries32[i] = i * 0x01010101u;
  }
  Brel::Image image;
  image.bitsPerPixel = depths[choice % 3];
  image.Load(vemra::fuzz::kInputName, (choice & 4) != 0 ? &palette : nullptr);

  Brel::PackageReader reader;
  if (reader.Open(vemra::fuzz::kInputName)) {
    Brel::DdsImage dds;
    Brel::ReadDds(reader, dds);
  }
  Brel::Palette loaded;
  loaded.Load(vemra::fuzz::kInputName);
  return 0;
}
