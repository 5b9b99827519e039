#include "host/files/zlib_buffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/host/file_fixtures.h"

namespace {

using vemra::testing::Bytes;
using vemra::testing::PatternBytes;

Bytes Compressed(const Bytes& plain) {
  Bytes packed(compressBound(static_cast<uLong>(plain.size())));
  packed.resize(Brel::ZCompress(plain.data(), static_cast<std::uint32_t>(plain.size()), packed.data(),
                                static_cast<std::uint32_t>(packed.size())));
  return packed;
}

TEST(ZlibBuffer, RoundTripsAndStaysReadableByPlainZlib) {
  const Bytes inputs[] = {Bytes{'x'}, vemra::testing::TextBytes("a name list\0b\0c\0"),
                          PatternBytes(100000, 1), Bytes(1 << 20, 0)};
  for (const Bytes& plain : inputs) {
    const Bytes packed = Compressed(plain);
    ASSERT_NE(packed.size(), 0u);
    Bytes back(plain.size());
    EXPECT_EQ(Brel::ZUncompress(packed.data(), static_cast<std::uint32_t>(packed.size()), back.data(),
                                static_cast<std::uint32_t>(back.size())),
              plain.size());
    EXPECT_EQ(back, plain);

    Bytes viaZlib(plain.size());
    uLongf length = static_cast<uLongf>(viaZlib.size());
    EXPECT_EQ(uncompress(viaZlib.data(), &length, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
    EXPECT_EQ(viaZlib, plain);
  }
}

TEST(ZlibBuffer, TooSmallDestinationsFail) {
  const Bytes plain = PatternBytes(5000, 2);
  const Bytes packed = Compressed(plain);
  Bytes small(packed.size() - 1);
  EXPECT_EQ(Brel::ZCompress(plain.data(), 5000, small.data(), static_cast<std::uint32_t>(small.size())), 0u);
  Bytes back(plain.size() - 1);
  EXPECT_EQ(Brel::ZUncompress(packed.data(), static_cast<std::uint32_t>(packed.size()), back.data(),
                              static_cast<std::uint32_t>(back.size())),
            0u);
}

TEST(ZlibBuffer, TruncatedOrDamagedStreamsFailInsteadOfReturningAPrefix) {
  const Bytes plain = PatternBytes(20000, 3);
  const Bytes packed = Compressed(plain);
  Bytes back(plain.size() * 2);
  for (std::size_t length : {packed.size() / 2, packed.size() - 1, std::size_t{2}}) {
    EXPECT_EQ(Brel::ZUncompress(packed.data(), static_cast<std::uint32_t>(length), back.data(),
                                static_cast<std::uint32_t>(back.size())),
              0u)
        << length;
  }
  Bytes damaged = packed;
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_EQ(Brel::ZUncompress(damaged.data(), static_cast<std::uint32_t>(damaged.size()), back.data(),
                              static_cast<std::uint32_t>(back.size())),
            0u);
  EXPECT_EQ(Brel::ZUncompress(nullptr, 10, back.data(), 10), 0u);
}

// A compressor kept between calls writes the streams ZCompress writes, also after a call that did not fit.
TEST(ZlibBuffer, ReusedCompressorGivesTheSameStreams) {
  Brel::ZCompressor compressor;
  const Bytes inputs[] = {PatternBytes(5000, 4), Bytes{'x'}, PatternBytes(100000, 5), PatternBytes(5000, 4)};
  for (const Bytes& plain : inputs) {
    const Bytes expected = Compressed(plain);
    Bytes tooSmall(expected.size() - 1);
    EXPECT_EQ(compressor.Compress(plain.data(), static_cast<std::uint32_t>(plain.size()), tooSmall.data(),
                                  static_cast<std::uint32_t>(tooSmall.size())),
              0u);
    Bytes packed(expected.size());
    packed.resize(compressor.Compress(plain.data(), static_cast<std::uint32_t>(plain.size()), packed.data(),
                                      static_cast<std::uint32_t>(packed.size())));
    EXPECT_EQ(packed, expected);
  }
}

}  // namespace
