#include "host/files/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Bytes 0x81 0x82 ... so every byte has its high bit set and each position is told apart.
constexpr std::uint8_t kBytes[] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88};

TEST(ByteOrder, LoadsReadLittleEndianAtEveryOffset) {
  struct Case {
    int offset;
    std::uint16_t u16;
    std::uint32_t u32;
    std::int32_t i32;
  };
  const Case cases[] = {
      {0, 0x8281, 0x84838281u, -2071756159},
      {1, 0x8382, 0x85848382u, -2054913150},
      {2, 0x8483, 0x86858483u, -2038070141},
      {3, 0x8584, 0x87868584u, -2021227132},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(Brel::LoadU16(kBytes + c.offset), c.u16);
    EXPECT_EQ(Brel::LoadU32(kBytes + c.offset), c.u32);
    EXPECT_EQ(Brel::LoadI32(kBytes + c.offset), c.i32);
  }
  static_assert(Brel::LoadU32(kBytes) == 0x84838281u, "loads work in constant expressions");
}

TEST(ByteOrder, StoresWriteOnlyTheirOwnBytes) {
  for (int offset = 0; offset < 4; ++offset) {
    SCOPED_TRACE(offset);
    std::uint8_t bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    Brel::StoreU32(bytes + offset, 0xA1B2C3D4u);
    for (int i = 0; i < 8; ++i) {
      const bool inside = i >= offset && i < offset + 4;
      EXPECT_EQ(bytes[i], inside ? (0xA1B2C3D4u >> (8 * (i - offset))) & 0xFF : 0xEE) << i;
    }
    Brel::StoreU16(bytes + offset, 0xF00D);
    EXPECT_EQ(Brel::LoadU16(bytes + offset), 0xF00D);
    EXPECT_EQ(Brel::LoadU16(bytes + offset + 2), 0xA1B2);
  }
}

TEST(ByteOrder, AppendAndTagsMatchTheLoads) {
  std::vector<std::uint8_t> out = {0x01};
  Brel::AppendU32(out, 0x80000002u);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(Brel::LoadU32(out.data() + 1), 0x80000002u);

  const std::uint8_t riff[] = {'R', 'I', 'F', 'F'};
  EXPECT_EQ(Brel::FourCharCode("RIFF"), Brel::LoadU32(riff));
  EXPECT_EQ(Brel::FourCharCode("\xFF\x80 a"), 0x6120'80FFu);
}

}  // namespace
