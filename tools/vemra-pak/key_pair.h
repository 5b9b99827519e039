#pragma once

// Key pairs for package indexes. The packer enciphers each padded index block with the private
// exponent; the engine deciphers with the public one (host/package_key.h).
//
// Key file (text, one value a line, hexadecimal):
//   block-size <decimal L>        public-exponent <hex>      modulus <hex>
//   private-exponent <hex>        prime1 <hex>               prime2 <hex>
// A public key file holds only the first three lines.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/package/package_key.h"

namespace vemra::pak {

// Fills a buffer with random bytes.
using RandomBytes = std::function<void(std::uint8_t*, std::size_t)>;
RandomBytes SystemRandom();
// Reproducible bytes for throw-away keys in tests (not for real keys).
RandomBytes SeededRandom(std::uint64_t seed);

struct PrivateKey {
  std::uint32_t blockSize = 0;
  Brel::KeyNumber publicExponent;
  Brel::KeyNumber modulus;  // exactly 8 * blockSize bits
  Brel::KeyNumber privateExponent;
  Brel::KeyNumber prime1;
  Brel::KeyNumber prime2;

  Brel::PackageKey PublicKey() const;
};

inline constexpr std::uint32_t kDefaultBlockSize = 64;
inline constexpr std::uint32_t kDefaultPublicExponent = 65537;

PrivateKey GenerateKeyPair(std::uint32_t blockSize, const RandomBytes& random);

// Pads `payload` (at most blockSize - 11 bytes) as 00 01 FF.. 00 payload and raises it to the private
// exponent: the block the engine deciphers back to `payload`.
std::vector<std::uint8_t> EncipherBlock(const PrivateKey& key, const std::vector<std::uint8_t>& payload);

std::string FormatPrivateKey(const PrivateKey& key);
std::string FormatPublicKey(const Brel::PackageKey& key);
// The public key as the engine's built-in key values (host/package/package_public_key.h).
std::string FormatPublicKeySource(const Brel::PackageKey& key);

std::optional<PrivateKey> ParsePrivateKey(const std::string& text);
// Reads the public half of either kind of key file.
std::optional<Brel::PackageKey> ParsePublicKey(const std::string& text);

std::optional<std::string> ReadTextFile(const std::string& path);

}  // namespace vemra::pak
