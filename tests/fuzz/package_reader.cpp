// Whole package files (the fuzz key's): the set opens the package, then every entry is read to its end
// in uneven pieces, with a seek back and the content hash.
#include <vector>

#include "fuzz_support.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::EnterScratchFolder();
  vemra::fuzz::WriteInput(data, size);
  static const Brel::PackageKey key = vemra::fuzz::FuzzKey().PublicKey();
  Brel::PackageSet set;
  if (!set.AddPackage(vemra::fuzz::kInputName, &key)) return 0;
  std::vector<std::uint8_t> buffer(4099);
  for (const auto& [nameKey, entry] : set.GetEntries()) {
    Brel::PackageReader reader;
    if (!reader.OpenEntry(entry, set)) continue;
    std::uint32_t piece = 1;
    while (reader.Read(buffer.data(), piece)) piece = piece * 3 % 4099 + 1;
    reader.Seek(-3, 2);
    reader.GetHash();
  }
  return 0;
}
