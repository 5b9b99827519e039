// Cutting blocks into 512-byte fragments and putting them together again, in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "net/transport/fragments.h"

namespace {

using namespace Brel::Net;
using Result = FragmentAssembler::Result;

std::vector<std::uint8_t> Block(std::size_t size) {
  std::vector<std::uint8_t> block(size);
  for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return block;
}

std::span<const std::uint8_t> ChunkOf(const std::vector<std::uint8_t>& block,
                                      const FragmentHeader& fragment) {
  return std::span(block).subspan(fragment.offset, fragment.end - fragment.offset);
}

TEST(Fragments, CountsAndBoundsOfEveryFragment) {
  EXPECT_EQ(FragmentCount(0), 1);
  EXPECT_EQ(FragmentCount(1), 1);
  EXPECT_EQ(FragmentCount(512), 1);
  EXPECT_EQ(FragmentCount(513), 2);
  EXPECT_EQ(FragmentCount(16384), 32);
  EXPECT_EQ(FragmentCount(65535), 128);
  EXPECT_EQ(FragmentAt(0, 0), (FragmentHeader{0, 0, 0, 0, 1}));
  EXPECT_EQ(FragmentAt(1024, 1), (FragmentHeader{512, 1024, 1024, 1, 2}));
  EXPECT_EQ(FragmentAt(65535, 127), (FragmentHeader{65024, 65535, 65535, 127, 128}));
}

TEST(Fragments, BlocksArriveInOrderShuffledAndDuplicated) {
  std::mt19937 random(7);
  for (std::size_t size : {0, 1, 512, 513, 1024, 16384, 65535}) {
    const auto block = Block(size);
    const int count = FragmentCount(size);
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<int> duplicated;
    for (int index : shuffled) duplicated.insert(duplicated.end(), {index, index});
    for (const auto& arrivals : {order, shuffled, duplicated}) {
      FragmentAssembler assembler;
      int completions = 0;
      for (std::size_t i = 0; i < arrivals.size(); ++i) {
        const FragmentHeader fragment = FragmentAt(size, static_cast<std::uint8_t>(arrivals[i]));
        const Result result = assembler.Add(fragment, ChunkOf(block, fragment));
        ASSERT_NE(result, Result::kDropped) << size;
        if (result == Result::kComplete) ++completions;
        // Complete only once every fragment has been seen.
        std::vector<int> seen(arrivals.begin(), arrivals.begin() + static_cast<long>(i) + 1);
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ(assembler.Complete(), static_cast<int>(seen.size()) == count) << size << " after " << i;
      }
      EXPECT_GE(completions, 1) << size;
      EXPECT_EQ(assembler.Data(), block) << size;
    }
  }
}

TEST(Fragments, ThirtyTwoFragmentsFillOneWordWithNoBitPreset) {
  const auto block = Block(16384);
  FragmentAssembler assembler;
  for (int i = 0; i < 31; ++i) {
    const FragmentHeader fragment = FragmentAt(16384, static_cast<std::uint8_t>(i));
    EXPECT_EQ(assembler.Add(fragment, ChunkOf(block, fragment)), Result::kAdded);
  }
  const FragmentHeader last = FragmentAt(16384, 31);
  EXPECT_EQ(assembler.Add(last, ChunkOf(block, last)), Result::kComplete);
}

TEST(Fragments, BadFieldsAreDropped) {
  const auto block = Block(1500);
  const FragmentHeader good = FragmentAt(1500, 1);
  struct Case {
    const char* name;
    FragmentHeader fragment;
  };
  auto with = [&](auto change) {
    FragmentHeader fragment = good;
    change(fragment);
    return fragment;
  };
  const Case cases[] = {
      {"count 0", with([](auto& f) { f.count = 0; })},
      {"index at count", with([](auto& f) { f.index = 3; })},
      {"offset beyond end", with([](auto& f) {
         f.offset = 1100;
         f.end = 1000;
       })},
      {"end beyond total", with([](auto& f) { f.end = 1600; })},
      {"offset not 512 x index", with([](auto& f) {
         f.offset = 500;
         f.end = 1012;
       })},
      {"short end", with([](auto& f) { f.end = 1000; })},
      {"count not ceil(total / 512)", with([](auto& f) { f.count = 4; })},
      {"index of another place", with([](auto& f) { f.index = 0; })},
  };
  for (const Case& c : cases) {
    FragmentAssembler assembler;
    const auto& f = c.fragment;
    const std::vector<std::uint8_t> chunk(f.end >= f.offset ? f.end - f.offset : 0, 1);
    EXPECT_EQ(assembler.Add(f, chunk), Result::kDropped) << c.name;
    EXPECT_FALSE(assembler.Started()) << c.name;
  }
  // After the first, a fragment of another total or count belongs to another block.
  FragmentAssembler assembler;
  ASSERT_EQ(assembler.Add(good, ChunkOf(block, good)), Result::kAdded);
  const FragmentHeader otherTotal = FragmentAt(1400, 0);
  EXPECT_EQ(assembler.Add(otherTotal, std::vector<std::uint8_t>(512)), Result::kDropped);
  // A chunk whose length disagrees with its fields.
  const FragmentHeader first = FragmentAt(1500, 0);
  EXPECT_EQ(assembler.Add(first, std::vector<std::uint8_t>(511)), Result::kDropped);
}

TEST(Fragments, ANewBlockStartsFromZeros) {
  // The first block leaves its bytes behind; a second block must not show them where its own
  // fragments have not written (an earlier client's join data in another's).
  FragmentAssembler assembler;
  const auto secret = std::vector<std::uint8_t>(1024, 0x5a);
  for (std::uint8_t i = 0; i < 2; ++i)
    assembler.Add(FragmentAt(1024, i), ChunkOf(secret, FragmentAt(1024, i)));
  ASSERT_TRUE(assembler.Complete());
  assembler.Reset();
  const auto next = Block(1024);
  const FragmentHeader second = FragmentAt(1024, 1);
  EXPECT_EQ(assembler.Add(second, ChunkOf(next, second)), Result::kAdded);
  EXPECT_TRUE(
      std::all_of(assembler.Data().begin(), assembler.Data().begin() + 512, [](auto b) { return b == 0; }));
}

}  // namespace
