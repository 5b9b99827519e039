#include "host/package/index_decipherer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/host/file_fixtures.h"
#include "host/package/big_integer.h"
#include "host/package/package_format.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"

namespace {

using Brel::BigInteger;

std::string FileName(std::uint32_t number) {
  std::string name = "f";  // appended piece by piece: g++ 12 misreads "f" + std::string as overlapping
  name += std::to_string(number);
  name += ".bin";
  return name;
}
using vemra::testing::Bytes;

Bytes RandomBytes(std::size_t count, std::uint64_t seed) {
  Bytes bytes(count);
  vemra::pak::SeededRandom(seed)(bytes.data(), bytes.size());
  return bytes;
}

Bytes BlockOf(const BigInteger& value, std::uint32_t blockSize) {
  Bytes block(blockSize);
  EXPECT_TRUE(Brel::BigIntegerToBytes(value, block.data(), blockSize));
  return block;
}

// The limb arithmetic must agree with plain big-integer powers for every width and shape of key: the
// widths with unrolled loops (4, 8, 16 limbs), others with a partly used top limb, the largest block,
// moduli far narrower than the block, even moduli (which take the general path), and exponents from 1
// to several limbs wide.
TEST(IndexDecipherer, RaiseAgreesWithBigIntegerPowers) {
  struct Key {
    std::uint32_t blockSize;
    std::uint32_t modulusBits;
    bool odd;
  };
  const Key keys[] = {{32, 256, true},   {64, 512, true}, {128, 1024, true}, {61, 488, true}, {72, 570, true},
                      {512, 4096, true}, {64, 100, true}, {64, 512, false},  {33, 263, false}};
  std::uint64_t seed = 1;
  for (const Key& key : keys) {
    BigInteger modulus = Brel::BigIntegerFromBytes(RandomBytes(key.modulusBits / 8 + 1, ++seed).data(),
                                                   key.modulusBits / 8 + 1);
    modulus &= (BigInteger(1) << key.modulusBits) - 1;
    boost::multiprecision::bit_set(modulus, key.modulusBits - 1);
    if (key.odd)
      boost::multiprecision::bit_set(modulus, 0);
    else
      boost::multiprecision::bit_unset(modulus, 0);
    const std::size_t exponentBytes = std::min<std::size_t>(key.modulusBits / 8, 32);
    const BigInteger wideExponent =
        Brel::BigIntegerFromBytes(RandomBytes(exponentBytes, ++seed).data(), exponentBytes) | 1;

    for (const BigInteger& exponent : {BigInteger(1), BigInteger(3), BigInteger(65537), wideExponent}) {
      const Brel::PackageKey packageKey{key.blockSize, Brel::KeyNumberOf(exponent),
                                        Brel::KeyNumberOf(modulus)};
      const Brel::IndexDecipherer decipherer(packageKey);
      ASSERT_TRUE(decipherer.IsUsable());
      std::vector<BigInteger> values = {0, 1, 2, modulus - 1};
      for (int i = 0; i < 3; ++i)
        values.push_back(Brel::BigIntegerFromBytes(RandomBytes(key.blockSize, ++seed).data(), key.blockSize) %
                         modulus);
      for (const BigInteger& value : values) {
        Bytes plain(key.blockSize, 0xCC);
        ASSERT_TRUE(decipherer.Raise(BlockOf(value, key.blockSize).data(), plain.data()));
        EXPECT_EQ(plain, BlockOf(boost::multiprecision::powm(value, exponent, modulus), key.blockSize))
            << "block " << key.blockSize << ", modulus bits " << key.modulusBits << ", exponent " << exponent;
      }
      Bytes plain(key.blockSize);
      EXPECT_FALSE(decipherer.Raise(BlockOf(modulus, key.blockSize).data(), plain.data()));
      EXPECT_FALSE(decipherer.Raise(BlockOf(modulus + 1, key.blockSize).data(), plain.data()));
    }
  }
}

// An index long enough to be deciphered by several threads: every entry arrives, and one bad block
// anywhere refuses the whole package.
TEST(IndexDecipherer, LongIndexesOpenWholeOrNotAtAll) {
  std::vector<vemra::pak::SourceFile> files;
  for (std::uint32_t i = 0; i < 400; ++i)
    files.push_back({FileName(i), Bytes(4, static_cast<std::uint8_t>(i))});
  const Bytes good = vemra::testing::BuildImage(files, false);
  const Brel::PackageKey key = vemra::testing::TestKey().PublicKey();
  const std::uint32_t block = key.blockSize;
  vemra::testing::TempFolder folder;

  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage(folder.Write("good.pak", good).c_str(), &key));
  EXPECT_EQ(set.GetEntries().size(), files.size());
  for (const std::uint32_t i : {0u, 255u, 399u}) {
    Brel::PackageReader reader;
    ASSERT_TRUE(reader.Open(FileName(i).c_str(), &set)) << i;
    std::uint32_t value = 0;
    ASSERT_TRUE(reader.ReadU32(&value));
    EXPECT_EQ(value, (i & 0xFFu) * 0x01010101u) << i;
  }

  // Without folders: header block, entry header block, then 3 blocks per entry.
  const std::size_t firstEntryBlock = Brel::kPackageHeaderSize + 2 * block;
  for (const std::size_t entryBlock : {std::size_t{1}, std::size_t{700}, 3 * files.size() - 1}) {
    Bytes damaged = good;
    damaged[firstEntryBlock + entryBlock * block + block / 2] ^= 0x21;
    Brel::PackageSet other;
    EXPECT_FALSE(other.AddPackage(folder.Write("bad.pak", damaged).c_str(), &key)) << entryBlock;
  }
}

}  // namespace
