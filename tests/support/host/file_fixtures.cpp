#include "support/host/file_fixtures.h"

namespace vemra::testing {

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes PatternBytes(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

const pak::PrivateKey& TestKey() {
  static const pak::PrivateKey key = pak::GenerateKeyPair(pak::kDefaultBlockSize, pak::SeededRandom(0x5eed1));
  return key;
}

const pak::PrivateKey& OtherKey() {
  static const pak::PrivateKey key = pak::GenerateKeyPair(pak::kDefaultBlockSize, pak::SeededRandom(0x5eed2));
  return key;
}

Bytes BuildImage(const std::vector<pak::SourceFile>& files, bool withFolders, const pak::PrivateKey& key) {
  pak::BuildOptions options;
  options.withFolders = withFolders;
  return pak::BuildPackage(files, key, pak::SeededRandom(files.size() + 7), options);
}

}  // namespace vemra::testing
