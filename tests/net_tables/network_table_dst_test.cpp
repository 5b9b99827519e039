// The receiving table: images apply whole or not at all. Damaged images, late images and images that
// would grow the replica past its limits change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "net/tables/network_table_dst.h"
#include "net/tables/update_image.h"
#include "net_tables/update_images.h"

namespace {

using Torvan::NetworkTableDst;
using Torvan::ReplicatedType;
using Torvan::ReplicatedValue;
using Torvan::UpdateOutcome;
using vemra::testing::Bytes;
using vemra::testing::Pack;
using vemra::testing::WithDeclaredLength;

UpdateOutcome Apply(NetworkTableDst& table, const Bytes& packed) {
  return table.ApplyUpdate(packed.data(), static_cast<int>(packed.size()));
}

// A raw image of revision `revision` holding `records` in the order given.
Bytes RawImage(std::uint32_t revision, const std::vector<std::pair<std::string, ReplicatedValue>>& records) {
  Bytes raw;
  Torvan::BeginUpdateImage(raw, revision);
  for (const auto& [key, value] : records) Torvan::AppendUpdateRecord(raw, key, value);
  Torvan::EndUpdateImage(raw);
  return raw;
}

const Bytes kGolden = {0x01, 0, 0, 0, 0x01, 'a', 0x00, 0x01, 0, 0, 0, 0x05};

TEST(NetworkTableDstTest, AppliesEachKindAndKeepsWhatAnImageDoesNotName) {
  NetworkTableDst table;
  ASSERT_EQ(Apply(table, Pack(RawImage(3, {{"b", ReplicatedValue::Bool(true)},
                                           {"f", ReplicatedValue::Float(-2.5f)},
                                           {"i", ReplicatedValue::Integer(-7)},
                                           {"s", ReplicatedValue::String("abc")}}))),
            UpdateOutcome::kApplied);
  ASSERT_EQ(Apply(table, Pack(RawImage(4, {{"i", ReplicatedValue::Integer(8)}}))), UpdateOutcome::kApplied);
  EXPECT_EQ(table.Revision(), 4u);
  EXPECT_EQ(table.KeyCount(), 4u);
  EXPECT_EQ(table.Find("b")->bytes, std::string("\x01\0\0\0", 4));
  EXPECT_EQ(table.Find("s")->type, ReplicatedType::kString);
  EXPECT_EQ(table.Find("s")->bytes, "abc");
  EXPECT_EQ(table.Find("i")->bytes, ReplicatedValue::Integer(8).bytes);
  EXPECT_EQ(table.Find("f")->bytes, ReplicatedValue::Float(-2.5f).bytes);
  EXPECT_FALSE(table.Find("never sent"));
}

// Each case is applied to a replica holding a = 1 at revision 1 and must leave it so.
TEST(NetworkTableDstTest, DamagedImagesChangeNothing) {
  auto raw = [](std::initializer_list<std::uint8_t> bytes) { return Pack(Bytes(bytes)); };
  Bytes corrupt = Pack(Bytes{0x07, 0, 0, 0, 0x01, 'z', 0x00, 0x02, 0, 0, 0, 0x05});
  corrupt[corrupt.size() / 2] ^= 0xFF;
  const Bytes goldenStream = Pack(kGolden);
  const struct {
    const char* what;
    Bytes packed;
  } cases[] = {
      {"no bytes", {}},
      {"one byte", {0x0C}},
      {"length only", {0x0C, 0x00}},
      {"raw length 0", WithDeclaredLength(Pack(Bytes{0x07, 0, 0, 0, 0x05}), 0)},
      {"raw length 1", WithDeclaredLength(Pack(Bytes{0x07, 0, 0, 0, 0x05}), 1)},
      {"raw length 65535", WithDeclaredLength(goldenStream, 65535)},
      {"stream shorter than declared", WithDeclaredLength(goldenStream, 13)},
      {"stream longer than declared", WithDeclaredLength(goldenStream, 11)},
      {"stream cut short", Bytes(goldenStream.begin(), goldenStream.end() - 3)},
      {"corrupt stream", corrupt},
      {"revision cut short", raw({0x07, 0, 0, 0x05})},
      {"no end byte", raw({0x07, 0, 0, 0, 0x01, 'z', 0x00, 0x02, 0, 0, 0})},
      {"wrong end byte", raw({0x07, 0, 0, 0, 0x01, 'z', 0x00, 0x02, 0, 0, 0, 0x06})},
      {"byte after the end byte", raw({0x07, 0, 0, 0, 0x01, 'z', 0x00, 0x02, 0, 0, 0, 0x05, 0x05})},
      {"key cut short", raw({0x07, 0, 0, 0, 0x03, 'z', 0x05})},
      {"type missing", raw({0x07, 0, 0, 0, 0x01, 'z', 0x05})},
      {"value cut short", raw({0x07, 0, 0, 0, 0x01, 'z', 0x00, 0x02, 0, 0x05})},
      {"string length missing", raw({0x07, 0, 0, 0, 0x01, 'z', 0x03, 0x05})},
      {"string cut short", raw({0x07, 0, 0, 0, 0x01, 'z', 0x03, 0x04, 'a', 'b', 0x05})},
      {"type 4", raw({0x07, 0, 0, 0, 0x01, 'z', 0x04, 0x02, 0, 0, 0, 0x05})},
      {"type 5 inside", raw({0x07, 0, 0, 0, 0x01, 'z', 0x05, 0x01, 'y', 0x00, 0x02, 0, 0, 0, 0x05})},
      {"type 255", raw({0x07, 0, 0, 0, 0x01, 'z', 0xFF, 0x05})},
      {"keys out of order",
       raw({0x07, 0, 0, 0, 0x01, 'z', 0x00, 2, 0, 0, 0, 0x01, 'y', 0x00, 2, 0, 0, 0, 0x05})},
      {"key repeated", raw({0x07, 0, 0, 0, 0x01, 'z', 0x00, 2, 0, 0, 0, 0x01, 'z', 0x00, 3, 0, 0, 0, 0x05})},
  };
  for (const auto& damaged : cases) {
    NetworkTableDst table;
    ASSERT_EQ(Apply(table, Pack(kGolden)), UpdateOutcome::kApplied);
    EXPECT_EQ(Apply(table, damaged.packed), UpdateOutcome::kMalformed) << damaged.what;
    EXPECT_EQ(table.Revision(), 1u) << damaged.what;
    EXPECT_EQ(table.KeyCount(), 1u) << damaged.what;
    EXPECT_EQ(table.Find("a")->bytes, ReplicatedValue::Integer(1).bytes) << damaged.what;
  }
}

TEST(NetworkTableDstTest, RefusesImagesOlderThanTheReplica) {
  NetworkTableDst table;
  ASSERT_EQ(Apply(table, Pack(RawImage(5, {{"a", ReplicatedValue::Integer(5)}}))), UpdateOutcome::kApplied);
  EXPECT_EQ(Apply(table, Pack(RawImage(
                             3, {{"a", ReplicatedValue::Integer(3)}, {"b", ReplicatedValue::Integer(3)}}))),
            UpdateOutcome::kOlderRevision);
  EXPECT_EQ(table.Find("a")->bytes, ReplicatedValue::Integer(5).bytes);
  EXPECT_FALSE(table.Find("b"));
  EXPECT_EQ(table.Revision(), 5u);
  // The same revision again is no older: an image that arrives twice applies twice.
  EXPECT_EQ(Apply(table, Pack(RawImage(5, {{"b", ReplicatedValue::Integer(5)}}))), UpdateOutcome::kApplied);

  // Revisions compare as serial numbers: past the wrap is newer. A first image may bring any.
  NetworkTableDst wrapping;
  ASSERT_EQ(Apply(wrapping, Pack(RawImage(0xFFFFFFF0u, {}))), UpdateOutcome::kApplied);
  EXPECT_EQ(Apply(wrapping, Pack(RawImage(2, {{"a", ReplicatedValue::Integer(1)}}))),
            UpdateOutcome::kApplied);
  EXPECT_EQ(Apply(wrapping, Pack(RawImage(0xFFFFFFF8u, {}))), UpdateOutcome::kOlderRevision);
}

// Keys "k0000"...: sorted as numbered.
std::string NumberedKey(std::size_t i, std::size_t width = 5) {
  std::string digits = std::to_string(i);
  return "k" + std::string(width - digits.size(), '0') + digits;
}

TEST(NetworkTableDstTest, RefusesWholeImagesPastTheKeyLimit) {
  NetworkTableDst table;
  std::vector<std::pair<std::string, ReplicatedValue>> records;
  for (std::size_t i = 0; i < Torvan::kMaxReplicaKeys - 1; ++i)
    records.emplace_back(NumberedKey(i), ReplicatedValue::Integer(1));
  ASSERT_EQ(Apply(table, Pack(RawImage(1, records))), UpdateOutcome::kApplied);
  // One new key fits; two do not, and then neither goes in, nor does the change to a present key.
  EXPECT_EQ(Apply(table, Pack(RawImage(2, {{NumberedKey(0), ReplicatedValue::Integer(2)},
                                           {"new1", ReplicatedValue::Integer(1)},
                                           {"new2", ReplicatedValue::Integer(1)}}))),
            UpdateOutcome::kOverLimits);
  EXPECT_EQ(table.KeyCount(), Torvan::kMaxReplicaKeys - 1);
  EXPECT_EQ(table.Find(NumberedKey(0))->bytes, ReplicatedValue::Integer(1).bytes);
  EXPECT_EQ(table.Revision(), 1u);
  EXPECT_EQ(Apply(table, Pack(RawImage(3, {{"new1", ReplicatedValue::Integer(1)}}))),
            UpdateOutcome::kApplied);
  EXPECT_EQ(table.KeyCount(), Torvan::kMaxReplicaKeys);
  // Present keys still change at the limit.
  EXPECT_EQ(Apply(table, Pack(RawImage(4, {{"new1", ReplicatedValue::Integer(2)}}))),
            UpdateOutcome::kApplied);
}

TEST(NetworkTableDstTest, RefusesWholeImagesPastTheByteLimit) {
  NetworkTableDst table;
  // 8-byte keys with 255-byte strings, 200 to an image, up to 258 bytes below 1 MiB.
  const std::string text(255, 's');
  constexpr std::size_t kRecords = 3986, kPerImage = 200;
  ASSERT_EQ(Torvan::kMaxReplicaBytes - kRecords * (8 + 255), 258u);
  std::uint32_t revision = 0;
  for (std::size_t first = 0; first < kRecords; first += kPerImage) {
    std::vector<std::pair<std::string, ReplicatedValue>> records;
    for (std::size_t i = first; i < std::min(first + kPerImage, kRecords); ++i)
      records.emplace_back(NumberedKey(i, 7), ReplicatedValue::String(text));
    ASSERT_EQ(Apply(table, Pack(RawImage(++revision, records))), UpdateOutcome::kApplied);
  }
  // A key and a value that just fit, after the same one byte longer.
  const std::string key = NumberedKey(kRecords, 7);
  EXPECT_EQ(Apply(table, Pack(RawImage(++revision, {{key, ReplicatedValue::String(std::string(251, 'v'))}}))),
            UpdateOutcome::kOverLimits);
  EXPECT_FALSE(table.Find(key));
  EXPECT_EQ(Apply(table, Pack(RawImage(++revision, {{key, ReplicatedValue::String(std::string(250, 'v'))}}))),
            UpdateOutcome::kApplied);
  // Shrinking a value makes room for another key.
  EXPECT_EQ(
      Apply(table, Pack(RawImage(++revision, {{NumberedKey(0, 7), ReplicatedValue::Integer(1)},
                                              {NumberedKey(kRecords + 1, 7), ReplicatedValue::Integer(1)}}))),
      UpdateOutcome::kApplied);
}

// Images apply on the receiving thread while the game thread reads: each image writes both keys, and a
// read sees whole values of some image.
TEST(NetworkTableDstTest, ReadsWhileImagesApply) {
  NetworkTableDst table;
  std::vector<Bytes> images;
  for (std::uint32_t i = 1; i <= 200; ++i)
    images.push_back(Pack(RawImage(i, {{"x", ReplicatedValue::String(std::string(i % 50 + 1, 'x'))},
                                       {"y", ReplicatedValue::Integer(static_cast<std::int32_t>(i))}})));
  std::thread receiver([&] {
    for (const Bytes& image : images) EXPECT_EQ(Apply(table, image), UpdateOutcome::kApplied);
  });
  std::uint32_t lastSeen = 0;
  while (lastSeen < 200) {
    const std::uint32_t revision = table.Revision();
    EXPECT_GE(revision, lastSeen);
    lastSeen = revision;
    if (const auto x = table.Find("x")) {
      EXPECT_EQ(x->bytes.find_first_not_of('x'), std::string::npos);
    }
  }
  receiver.join();
  EXPECT_EQ(table.Find("y")->bytes, ReplicatedValue::Integer(200).bytes);
}

}  // namespace
