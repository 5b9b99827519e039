// A package index after deciphering: the input gives the plain block payloads, which are enciphered
// with the fuzz key, so every input reaches the index reader's checks.
//   u16 n, then n payloads (u8 length, that many bytes, cut to what a block holds), then the data area.
#include <cstring>
#include <map>
#include <vector>

#include "fuzz_support.h"
#include "host/files/file_reader.h"
#include "host/package/package_format.h"
#include "host/package/package_index.h"

namespace {

// A private-key operation takes about a tenth of a millisecond and mutations keep most payloads, so
// each payload is enciphered once (the memo is emptied when it grows large).
const std::vector<std::uint8_t>& Enciphered(const std::vector<std::uint8_t>& payload) {
  static std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> memo;
  if (memo.size() > 200000) memo.clear();
  auto found = memo.find(payload);
  if (found == memo.end())
    found = memo.emplace(payload, vemra::pak::EncipherBlock(vemra::fuzz::FuzzKey(), payload)).first;
  return found->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  vemra::fuzz::EnterScratchFolder();
  const vemra::pak::PrivateKey& key = vemra::fuzz::FuzzKey();
  const std::size_t capacity = key.blockSize - Brel::kBlockPaddingOverhead;
  std::uint16_t count = 0;
  std::memcpy(&count, data, 2);
  std::size_t at = 2;
  std::vector<std::uint8_t> image(Brel::kPackageMagic, Brel::kPackageMagic + sizeof Brel::kPackageMagic);
  image.push_back(0);
  for (std::uint16_t k = 0; k < count && at < size; ++k) {
    const std::size_t length = std::min<std::size_t>({data[at], capacity, size - at - 1});
    const std::vector<std::uint8_t> payload(data + at + 1, data + at + 1 + length);
    at += 1 + length;
    const std::vector<std::uint8_t>& block = Enciphered(payload);
    image.insert(image.end(), block.begin(), block.end());
  }
  image.insert(image.end(), data + at, data + size);
  vemra::fuzz::WriteInput(image.data(), image.size());

  Brel::FileReader file;
  if (!file.Open(vemra::fuzz::kInputName)) return 0;
  Brel::ReadPackageIndex(file, key.PublicKey());
  return 0;
}
