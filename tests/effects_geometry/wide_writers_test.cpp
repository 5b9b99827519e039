// The AVX2 vertex writers against the 16-byte ones they stand in for: the same bytes, and nothing written
// past the last vertex, over random rows, turns and counts (odd and even, so both tails run).
#include <gtest/gtest.h>

#if defined(__SSE2__)

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "effects/kinds/geometry/colour_rows.h"
#include "effects/kinds/geometry/ring_columns.h"
#include "platform/system/cpu_dispatch.h"

namespace {

constexpr std::uint8_t kUnwritten = 0xA5;

// Signed values of very different sizes, with signed zeros, whose sums and products show any change in
// the order or rounding of the arithmetic.
float Awkward(std::mt19937& random) {
  switch (random() % 6) {
    case 0: return 0.0f;
    case 1: return -0.0f;
    case 2: return std::uniform_real_distribution<float>(-1e6f, 1e6f)(random);
    default: return std::uniform_real_distribution<float>(-3.0f, 3.0f)(random);
  }
}

TEST(WideWriters, RingColumnsWriteTheSameBytes) {
  if (!vemra::platform::HasAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(11);
  for (int trial = 0; trial < 2000; ++trial) {
    Ov::RingRow rows[3];
    for (Ov::RingRow& row : rows)
      row = {Awkward(random), Awkward(random), Awkward(random), std::uint32_t(random()) & 0x00FFFFFFu,
             float(random() % 256)};
    const int last = 1 + int(random() % 64);
    float columnAlpha[65];
    for (float& a : columnAlpha)
      a = random() % 4 == 0 ? float(random() % 2) : std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    const float step = std::uniform_real_distribution<float>(0.1f, 360.0f)(random) / float(last);
    const std::size_t written = 60u * std::size_t(last + 1);
    std::vector<std::uint8_t> narrow(written + 64, kUnwritten), wide(written + 64, kUnwritten);
    Ov::WriteUntexturedColumns(rows, step, 0.017453292f, columnAlpha, last, narrow.data());
    Ov::WriteUntexturedColumnsAvx2(rows, step, 0.017453292f, columnAlpha, last, wide.data());
    ASSERT_EQ(0, std::memcmp(narrow.data(), wide.data(), wide.size()))
        << "trial " << trial << ", last " << last;
    for (std::size_t i = written; i < wide.size(); ++i) ASSERT_EQ(wide[i], kUnwritten) << "byte " << i;
  }
}

TEST(WideWriters, ColourRowsWriteTheSameBytesInBothSumOrders) {
  if (!vemra::platform::HasAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(5);
  for (int trial = 0; trial < 2000; ++trial) {
    const Ov::Vec3 along(Awkward(random), Awkward(random), Awkward(random));
    const Ov::Vec3 across(Awkward(random), Awkward(random), Awkward(random));
    const Ov::Vec3 middle(Awkward(random), Awkward(random), Awkward(random));
    const std::uint32_t rgba = std::uint32_t(random());
    const std::uint32_t count = 1 + std::uint32_t(random() % 40);
    std::vector<Ov::Vec2> turns(count);
    std::vector<Ov::TurnLanes> spread(count);
    for (std::uint32_t t = 0; t < count; ++t) {
      const float angle = std::uniform_real_distribution<float>(-7.0f, 7.0f)(random);
      turns[t] = {std::sin(angle), std::cos(angle)};
      spread[t] = Ov::SpreadTurn(turns[t]);
    }
    const std::size_t written = 16u * count;
    for (const bool turnsFirst : {true, false}) {
      std::vector<std::uint8_t> narrow(written + 48, kUnwritten), wide(written + 48, kUnwritten);
      std::uint8_t *narrowEnd, *wideEnd;
      const __m128 a = Ov::PointLanes(along), b = Ov::PointLanes(across), m = Ov::PointLanes(middle);
      if (turnsFirst) {
        narrowEnd =
            Ov::WriteColourRow<Ov::RowSums::kTurnsFirst>(narrow.data(), a, b, m, rgba, spread.data(), count);
        wideEnd =
            Ov::WriteColourRowAvx2<Ov::RowSums::kTurnsFirst>(wide.data(), a, b, m, rgba, turns.data(), count);
      } else {
        narrowEnd =
            Ov::WriteColourRow<Ov::RowSums::kMiddleFirst>(narrow.data(), a, b, m, rgba, turns.data(), count);
        wideEnd = Ov::WriteColourRowAvx2<Ov::RowSums::kMiddleFirst>(wide.data(), a, b, m, rgba, turns.data(),
                                                                    count);
      }
      ASSERT_EQ(narrowEnd - narrow.data(), wideEnd - wide.data());
      ASSERT_EQ(0, std::memcmp(narrow.data(), wide.data(), wide.size()))
          << "trial " << trial << ", count " << count << (turnsFirst ? ", turns first" : ", middle first");
      for (std::size_t i = written; i < wide.size(); ++i) ASSERT_EQ(wide[i], kUnwritten) << "byte " << i;
    }
  }
}

TEST(WideWriters, ColourGridsWriteTheSameBytes) {
  if (!vemra::platform::HasAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(23);
  for (int trial = 0; trial < 2000; ++trial) {
    float frame[4][4];
    for (auto& row : frame)
      for (float& value : row) value = Awkward(random);
    // Grid weights of at most 5.1 past either colour, both segments, cleared rows among them.
    const std::uint32_t rowCount = 1 + std::uint32_t(random() % 9);
    std::vector<Ov::GridRow> rows(rowCount);
    for (Ov::GridRow& row : rows)
      row = {0.0f,
             Awkward(random),
             Awkward(random),
             Awkward(random),
             Awkward(random),
             std::uniform_real_distribution<float>(-0.5f, 5.1f)(random),
             std::uint32_t(random() % 2),
             std::uint32_t(random() % 3 == 0)};
    const Ov::GridDraw draw = {frame,
                               Awkward(random),
                               Awkward(random),
                               Awkward(random),
                               {Ov::Color(std::uint32_t(random())), Ov::Color(std::uint32_t(random())),
                                Ov::Color(std::uint32_t(random()))}};
    // Odd and even rows; one column, where a row's only vertex pairs with the next row's.
    const std::uint32_t columns = 1 + std::uint32_t(random() % 20);
    std::vector<Ov::Vec2> turns(columns);
    for (Ov::Vec2& turn : turns) {
      const float angle = std::uniform_real_distribution<float>(-7.0f, 7.0f)(random);
      turn = {std::sin(angle), std::cos(angle)};
    }
    const std::size_t written = 16u * rowCount * columns;
    // Starting on a 32-byte boundary and 16 bytes past one.
    for (const std::size_t start : {0u, 16u}) {
      alignas(32) static std::uint8_t narrow[16 * 9 * 20 + 96], wide[16 * 9 * 20 + 96];
      std::memset(narrow, kUnwritten, sizeof narrow);
      std::memset(wide, kUnwritten, sizeof wide);
      const std::uint8_t* narrowEnd =
          Ov::WriteColourGrid(draw, rows.data(), rowCount, turns.data(), columns, narrow + start);
      const std::uint8_t* wideEnd =
          Ov::WriteColourGridAvx2(draw, rows.data(), rowCount, turns.data(), columns, wide + start);
      ASSERT_EQ(narrowEnd, narrow + start + written);
      ASSERT_EQ(wideEnd, wide + start + written);
      ASSERT_EQ(0, std::memcmp(narrow, wide, sizeof wide))
          << "trial " << trial << ", " << rowCount << " x " << columns << ", start " << start;
      for (std::size_t i = 0; i < sizeof wide; ++i) {
        if (i < start || i >= start + written) {
          ASSERT_EQ(wide[i], kUnwritten) << "byte " << i;
        }
      }
    }
  }
}

}  // namespace

#endif
