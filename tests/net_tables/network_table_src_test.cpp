// The source table's images: golden bytes, key order, and updates larger than one TableUpdate crossing
// in several images, with losses and late arrivals, until the replica equals the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>

#include "net/tables/network_table_dst.h"
#include "net/tables/network_table_src.h"
#include "net_tables/update_images.h"

namespace {

using Torvan::NetworkTableDst;
using Torvan::NetworkTableSrc;
using Torvan::ReplicatedValue;
using Torvan::UpdateOutcome;
using vemra::testing::Build;
using vemra::testing::BuiltUpdate;
using vemra::testing::Bytes;
using vemra::testing::kTableUpdateImageCapacity;
using vemra::testing::Set;

TEST(NetworkTableSrcTest, GoldenImageOfOneInteger) {
  NetworkTableSrc table;
  Set(table, "a", ReplicatedValue::Integer(1));
  const BuiltUpdate update = Build(table, 0);
  EXPECT_EQ(update.raw, (Bytes{0x01, 0, 0, 0, 0x01, 'a', 0x00, 0x01, 0, 0, 0, 0x05}));
  EXPECT_EQ(update.upTo, 1u);
  EXPECT_EQ(update.packed[0] | update.packed[1] << 8, 12);
}

TEST(NetworkTableSrcTest, NothingAfterSinceGivesRevisionAndEndByte) {
  NetworkTableSrc table;
  Set(table, "a", ReplicatedValue::Integer(1));
  Set(table, "b", ReplicatedValue::Integer(2));
  const BuiltUpdate update = Build(table, 2);
  EXPECT_EQ(update.raw, (Bytes{0x02, 0, 0, 0, 0x05}));
  EXPECT_EQ(update.upTo, 2u);
  // Only the slot changed after `since` is written.
  EXPECT_EQ(Build(table, 1).raw, (Bytes{0x02, 0, 0, 0, 0x01, 'b', 0x00, 0x02, 0, 0, 0, 0x05}));
}

TEST(NetworkTableSrcTest, RecordsOfEachKindInByteWiseKeyOrder) {
  NetworkTableSrc table;
  Set(table, "ab", ReplicatedValue::String("xyz"));
  Set(table, "a", ReplicatedValue::Bool(true));
  Set(table, "B", ReplicatedValue::Float(1.0f));
  EXPECT_EQ(Build(table, 0).raw,
            (Bytes{0x03, 0, 0, 0, 0x01, 'B', 0x01, 0x00, 0x00, 0x80, 0x3F, 0x01, 'a', 0x02,
                   0x01, 0, 0, 0, 0x02, 'a', 'b',  0x03, 0x03, 'x',  'y',  'z',  0x05}));
}

// Values equal by Squirrel's == do not change the slot; anything else does.
TEST(NetworkTableSrcTest, ChangesTakeTheNextRevision) {
  using Assignment = NetworkTableSrc::Assignment;
  struct Step {
    const char* what;
    ReplicatedValue value;
    Assignment assignment;
    std::uint32_t revision;
  };
  const Step steps[] = {
      {"a <- 1", ReplicatedValue::Integer(1), Assignment::kNewSlot, 1},
      {"a = 1", ReplicatedValue::Integer(1), Assignment::kPlain, 1},
      {"a = 2", ReplicatedValue::Integer(2), Assignment::kPlain, 2},
      {"a = 2.0", ReplicatedValue::Float(2.0f), Assignment::kPlain, 2},
      {"a <- 2", ReplicatedValue::Integer(2), Assignment::kNewSlot, 3},
      {"a = true", ReplicatedValue::Bool(true), Assignment::kPlain, 4},
      {"a = 1", ReplicatedValue::Integer(1), Assignment::kPlain, 5},
      {"a = \"1\"", ReplicatedValue::String("1"), Assignment::kPlain, 6},
      {"a = \"1\"", ReplicatedValue::String("1"), Assignment::kPlain, 6},
      {"a = 0.5", ReplicatedValue::Float(0.5f), Assignment::kPlain, 7},
      {"a = 0.5", ReplicatedValue::Float(0.5f), Assignment::kPlain, 7},
  };
  NetworkTableSrc table;
  int changes = 0;
  table.SetChangeFunction([&] { ++changes; });
  for (const Step& step : steps) {
    EXPECT_FALSE(table.Assign("a", step.value, step.assignment)) << step.what;
    EXPECT_EQ(table.Revision(), step.revision) << step.what;
    EXPECT_EQ(changes, static_cast<int>(step.revision)) << step.what;
  }
  // 2.0 left the integer in place.
  ASSERT_TRUE(table.Find("a"));
  EXPECT_EQ(table.Find("a")->type, Torvan::ReplicatedType::kFloat);
}

TEST(NetworkTableSrcTest, RefusesLongKeysAndStringsWithoutChange) {
  NetworkTableSrc table;
  EXPECT_FALSE(table.Assign(std::string(255, 'k'), ReplicatedValue::String(std::string(255, 's')),
                            NetworkTableSrc::Assignment::kNewSlot));
  const auto longKey =
      table.Assign(std::string(256, 'k'), ReplicatedValue::Integer(1), NetworkTableSrc::Assignment::kNewSlot);
  ASSERT_TRUE(longKey);
  EXPECT_NE(longKey->find("longer than 255 bytes"), std::string::npos) << *longKey;
  const auto longString = table.Assign("s", ReplicatedValue::String(std::string(256, 's')),
                                       NetworkTableSrc::Assignment::kNewSlot);
  ASSERT_TRUE(longString);
  EXPECT_NE(longString->find("'s'"), std::string::npos) << *longString;
  EXPECT_EQ(table.Revision(), 1u);
  EXPECT_FALSE(table.Find("s"));
}

TEST(NetworkTableSrcTest, HoldsNoMoreKeysThanAReplicaTakes) {
  NetworkTableSrc table;
  for (std::size_t i = 0; i < Torvan::kMaxReplicaKeys; ++i)
    ASSERT_FALSE(
        table.Assign(std::to_string(i), ReplicatedValue::Integer(1), NetworkTableSrc::Assignment::kNewSlot));
  const auto refused =
      table.Assign("one more", ReplicatedValue::Integer(1), NetworkTableSrc::Assignment::kNewSlot);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("4096 keys"), std::string::npos) << *refused;
  // Existing keys still change.
  EXPECT_FALSE(table.Assign("7", ReplicatedValue::Integer(2), NetworkTableSrc::Assignment::kPlain));
  EXPECT_EQ(table.Revision(), Torvan::kMaxReplicaKeys + 1);
}

// The replica equals the source: every source key, with the same kind and bytes.
void ExpectReplicaEquals(const NetworkTableSrc& source, const NetworkTableDst& replica,
                         const std::vector<std::string>& keys) {
  EXPECT_EQ(replica.KeyCount(), keys.size());
  for (const std::string& key : keys) {
    const auto want = source.Find(key);
    const auto got = replica.Find(key);
    ASSERT_TRUE(want && got) << key;
    EXPECT_EQ(got->type, want->type) << key;
    EXPECT_EQ(got->bytes, want->bytes) << key;
  }
}

class LargeUpdateTest : public ::testing::Test {
 protected:
  // 300 keys of 40-byte strings that hardly compress: far more than one TableUpdate carries.
  void SetUp() override {
    std::mt19937 random(52);
    for (int i = 0; i < 300; ++i) {
      keys.push_back("key" + std::to_string(i));
      Set(source, keys.back(), ReplicatedValue::String(RandomText(random, 40)));
    }
  }
  static std::string RandomText(std::mt19937& random, std::size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = static_cast<char>('!' + random() % 90);
    return text;
  }
  // One pass of the sender: the image after what the peer acknowledged.
  BuiltUpdate Send() {
    BuiltUpdate update = Build(source, acknowledged, kTableUpdateImageCapacity);
    EXPECT_GT(update.packed.size(), 0u);
    EXPECT_LE(update.packed.size(), static_cast<std::size_t>(kTableUpdateImageCapacity));
    return update;
  }
  // The peer applies an image and acknowledges its revision whatever the outcome.
  void Deliver(const BuiltUpdate& update) {
    const UpdateOutcome outcome =
        replica.ApplyUpdate(update.packed.data(), static_cast<int>(update.packed.size()));
    EXPECT_TRUE(outcome == UpdateOutcome::kApplied || outcome == UpdateOutcome::kOlderRevision);
    acknowledged = update.upTo;
  }

  NetworkTableSrc source;
  NetworkTableDst replica;
  std::vector<std::string> keys;
  std::uint32_t acknowledged = 0;
};

TEST_F(LargeUpdateTest, CrossesInSeveralImagesInRevisionOrder) {
  int images = 0;
  std::uint32_t previous = 0;
  while (acknowledged != source.Revision()) {
    const BuiltUpdate update = Send();
    ASSERT_GT(update.upTo, previous) << "no progress";
    previous = update.upTo;
    Deliver(update);
    ++images;
    // Everything up to the acknowledged revision has arrived: the first keys, in the order they changed.
    EXPECT_TRUE(replica.Find("key" + std::to_string(acknowledged - 1)));
    EXPECT_FALSE(replica.Find("key" + std::to_string(acknowledged)));
  }
  EXPECT_GT(images, 3);
  ExpectReplicaEquals(source, replica, keys);
}

TEST_F(LargeUpdateTest, LostAndLateImagesStillEndEqual) {
  std::mt19937 random(7);
  std::deque<BuiltUpdate> late;
  for (int pass = 0; pass < 400 && (acknowledged != source.Revision() || !late.empty()); ++pass) {
    // The script keeps changing some keys meanwhile.
    if (pass % 3 == 0 && pass < 60)
      Set(source, keys[random() % keys.size()], ReplicatedValue::String(RandomText(random, 40)));
    BuiltUpdate update = Send();
    switch (random() % 4) {
      case 0: break;                                     // lost
      case 1: late.push_back(std::move(update)); break;  // arrives later
      default: Deliver(update); break;
    }
    if (!late.empty() && random() % 3 == 0) {
      Deliver(late.front());
      late.pop_front();
    }
  }
  ASSERT_EQ(acknowledged, source.Revision());
  ASSERT_EQ(replica.Revision(), source.Revision());
  ExpectReplicaEquals(source, replica, keys);
}

TEST(NetworkTableSrcTest, NoImageWhenNotEvenOneRecordFits) {
  NetworkTableSrc table;
  Set(table, "a", ReplicatedValue::Integer(1));
  std::uint32_t upTo = 99;
  std::uint8_t out[8];
  EXPECT_EQ(table.BuildUpdate(out, sizeof out, 0, &upTo), 0);
  EXPECT_EQ(upTo, 0u);
}

}  // namespace
