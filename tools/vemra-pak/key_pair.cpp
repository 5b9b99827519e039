#include "key_pair.h"

#include <boost/multiprecision/miller_rabin.hpp>
#include <boost/random/mersenne_twister.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "host/package/big_integer.h"
#include "host/package/package_format.h"

namespace vemra::pak {

namespace {

using Brel::BigInteger;
using Brel::BigIntegerOf;
using Brel::KeyNumberOf;

BigInteger RandomInteger(std::size_t bytes, const RandomBytes& random) {
  std::vector<std::uint8_t> buffer(bytes);
  random(buffer.data(), buffer.size());
  return Brel::BigIntegerFromBytes(buffer.data(), buffer.size());
}

// A prime of exactly `bits` bits whose top two bits are set, so the product of two has 2 * bits bits,
// and with p - 1 prime to the public exponent.
BigInteger GeneratePrime(std::size_t bits, const BigInteger& exponent, const RandomBytes& random) {
  std::uint8_t seedBytes[8];
  random(seedBytes, sizeof seedBytes);
  std::uint64_t seed = 0;
  for (std::uint8_t b : seedBytes) seed = seed << 8 | b;
  boost::random::mt19937 witnesses(static_cast<std::uint32_t>(seed ^ (seed >> 32)));
  for (;;) {
    BigInteger candidate = RandomInteger(bits / 8, random);
    candidate |= BigInteger(3) << (bits - 2);
    candidate |= 1;
    if (boost::multiprecision::gcd(BigInteger(candidate - 1), exponent) != 1) continue;
    if (boost::multiprecision::miller_rabin_test(candidate, 32, witnesses)) return candidate;
  }
}

// value^-1 mod modulus by the extended Euclidean algorithm (the caller ensures they are coprime).
BigInteger ModularInverse(const BigInteger& value, const BigInteger& modulus) {
  BigInteger oldR = value % modulus, r = modulus, oldS = 1, s = 0;
  while (r != 0) {
    const BigInteger q = oldR / r;
    BigInteger t = oldR - q * r;
    oldR = r;
    r = t;
    t = oldS - q * s;
    oldS = s;
    s = t;
  }
  BigInteger result = oldS % modulus;
  if (result < 0) result += modulus;
  return result;
}

std::string Hex(const Brel::KeyNumber& value) {
  std::ostringstream out;
  out << std::hex << BigIntegerOf(value);
  return out.str();
}

std::map<std::string, std::string> ParseFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, value;
    if (words >> name >> value) fields[name] = value;
  }
  return fields;
}

}  // namespace

RandomBytes SystemRandom() {
  return [](std::uint8_t* bytes, std::size_t count) {
    std::random_device device;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(device());
  };
}

RandomBytes SeededRandom(std::uint64_t seed) {
  auto engine = std::make_shared<std::mt19937_64>(seed);
  return [engine](std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((*engine)() >> 56);
  };
}

Brel::PackageKey PrivateKey::PublicKey() const {
  Brel::PackageKey key;
  key.blockSize = blockSize;
  key.exponent = publicExponent;
  key.modulus = modulus;
  return key;
}

PrivateKey GenerateKeyPair(std::uint32_t blockSize, const RandomBytes& random) {
  if (blockSize < Brel::kMinIndexBlockSize || blockSize > Brel::kMaxIndexBlockSize || blockSize % 2 != 0) {
    throw std::invalid_argument("block size must be even and within the accepted range");
  }
  const BigInteger publicExponent = kDefaultPublicExponent;
  const std::size_t primeBits = blockSize * 4;
  BigInteger prime1, prime2;
  do {
    prime1 = GeneratePrime(primeBits, publicExponent, random);
    prime2 = GeneratePrime(primeBits, publicExponent, random);
  } while (prime1 == prime2);
  const BigInteger phi = (prime1 - 1) * (prime2 - 1);
  PrivateKey key;
  key.blockSize = blockSize;
  key.publicExponent = KeyNumberOf(publicExponent);
  key.modulus = KeyNumberOf(prime1 * prime2);
  key.privateExponent = KeyNumberOf(ModularInverse(publicExponent, phi));
  key.prime1 = KeyNumberOf(prime1);
  key.prime2 = KeyNumberOf(prime2);
  return key;
}

std::vector<std::uint8_t> EncipherBlock(const PrivateKey& key, const std::vector<std::uint8_t>& payload) {
  const std::uint32_t size = key.blockSize;
  if (payload.size() + Brel::kBlockPaddingOverhead > size)
    throw std::invalid_argument("payload too long for a block");
  std::vector<std::uint8_t> plain(size, 0xFF);
  plain[0] = 0x00;
  plain[1] = 0x01;
  plain[size - payload.size() - 1] = 0x00;
  std::copy(payload.begin(), payload.end(), plain.end() - static_cast<std::ptrdiff_t>(payload.size()));
  const BigInteger m = Brel::BigIntegerFromBytes(plain.data(), plain.size());

  // Chinese remainder form: two half-size exponentiations instead of one full one.
  const BigInteger p = BigIntegerOf(key.prime1);
  const BigInteger q = BigIntegerOf(key.prime2);
  const BigInteger d = BigIntegerOf(key.privateExponent);
  const BigInteger m1 = boost::multiprecision::powm(m % p, d % (p - 1), p);
  const BigInteger m2 = boost::multiprecision::powm(m % q, d % (q - 1), q);
  BigInteger h = (ModularInverse(q, p) * (m1 - m2)) % p;
  if (h < 0) h += p;
  const BigInteger c = m2 + h * q;

  std::vector<std::uint8_t> block(size);
  Brel::BigIntegerToBytes(c, block.data(), block.size());
  return block;
}

std::string FormatPublicKey(const Brel::PackageKey& key) {
  std::ostringstream out;
  out << "block-size " << key.blockSize << "\npublic-exponent " << Hex(key.exponent) << "\nmodulus "
      << Hex(key.modulus) << "\n";
  return out.str();
}

std::string FormatPrivateKey(const PrivateKey& key) {
  std::ostringstream out;
  out << "# vemra-pak private key: keep it out of the game's files\n"
      << FormatPublicKey(key.PublicKey()) << "private-exponent " << Hex(key.privateExponent) << "\nprime1 "
      << Hex(key.prime1) << "\nprime2 " << Hex(key.prime2) << "\n";
  return out.str();
}

std::string FormatPublicKeySource(const Brel::PackageKey& key) {
  std::ostringstream out;
  out << "inline constexpr std::uint32_t kBuiltInKeyBlockSize = " << key.blockSize << ";\n"
      << "inline constexpr const char* kBuiltInKeyExponentHex = \"" << Hex(key.exponent) << "\";\n"
      << "inline constexpr const char* kBuiltInKeyModulusHex =\n    \"" << Hex(key.modulus) << "\";\n";
  return out.str();
}

std::optional<Brel::PackageKey> ParsePublicKey(const std::string& text) {
  const auto fields = ParseFields(text);
  if (!fields.count("block-size") || !fields.count("public-exponent") || !fields.count("modulus"))
    return std::nullopt;
  Brel::PackageKey key;
  try {
    key.blockSize = static_cast<std::uint32_t>(std::stoul(fields.at("block-size")));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  key.exponent = Brel::KeyNumber::FromHex(fields.at("public-exponent").c_str());
  key.modulus = Brel::KeyNumber::FromHex(fields.at("modulus").c_str());
  if (key.exponent.IsZero() || key.modulus.IsZero()) return std::nullopt;
  return key;
}

std::optional<PrivateKey> ParsePrivateKey(const std::string& text) {
  const std::optional<Brel::PackageKey> pub = ParsePublicKey(text);
  const auto fields = ParseFields(text);
  if (!pub || !fields.count("private-exponent") || !fields.count("prime1") || !fields.count("prime2")) {
    return std::nullopt;
  }
  PrivateKey key;
  key.blockSize = pub->blockSize;
  key.publicExponent = pub->exponent;
  key.modulus = pub->modulus;
  key.privateExponent = Brel::KeyNumber::FromHex(fields.at("private-exponent").c_str());
  key.prime1 = Brel::KeyNumber::FromHex(fields.at("prime1").c_str());
  key.prime2 = Brel::KeyNumber::FromHex(fields.at("prime2").c_str());
  if (BigIntegerOf(key.prime1) * BigIntegerOf(key.prime2) != BigIntegerOf(key.modulus) ||
      key.privateExponent.IsZero()) {
    return std::nullopt;
  }
  return key;
}

std::optional<std::string> ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vemra::pak
