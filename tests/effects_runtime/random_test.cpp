#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/sfmt19937.h"

namespace {

std::uint64_t Pair(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::uint64_t>(high) << 32 | low;
}

TEST(Sfmt19937, FirstOutputsForSeed1234AreThePublishedOnes) {
  // The authors' published 32-bit outputs after seeding with 1234; a 64-bit output is two of them.
  const std::uint32_t published[] = {3440181298u, 1564997079u, 1510669302u, 2930277156u, 1452439940u,
                                     3796268453u, 423124208u,  2143818589u, 3827219408u, 2987036003u};
  for (auto form : {Ov::cSFMT19937::Form::kSse2, Ov::cSFMT19937::Form::kPortable}) {
    Ov::cSFMT19937 generator(form);
    generator.init(1234);
    for (int i = 0; i < 10; i += 2) {
      EXPECT_EQ(generator.next64(), Pair(published[i], published[i + 1])) << i;
    }
  }
}

TEST(Sfmt19937, SseAndPortableFormsAgreeOverAMillionOutputs) {
  Ov::cSFMT19937 fast(Ov::cSFMT19937::Form::kSse2);
  Ov::cSFMT19937 plain(Ov::cSFMT19937::Form::kPortable);
  for (std::uint32_t seed : {1u, 4321u, 0x9fbdedcfu}) {
    fast.init(seed);
    plain.init(seed);
    std::uint64_t differences = 0;
    std::uint64_t orBits = 0;
    for (int i = 0; i < 1000000 / 3; ++i) {
      const std::uint64_t value = fast.next64();
      differences += value != plain.next64();
      orBits |= value;
    }
    EXPECT_EQ(differences, 0u) << seed;
    EXPECT_EQ(orBits, ~std::uint64_t{0}) << seed;
  }
}

TEST(Sfmt19937, ReseedingRestartsTheSequence) {
  Ov::cSFMT19937 generator;
  generator.init(77);
  std::vector<std::uint64_t> first;
  for (int i = 0; i < 700; ++i) first.push_back(generator.next64());  // crosses a regeneration
  generator.init(77);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(generator.next64(), first[i]) << i;
  generator.init(78);
  EXPECT_NE(generator.next64(), first[0]);
}

TEST(Sfmt19937, OutputsTakenInStretchesAreTheOnesTakenOneAtATime) {
  Ov::cSFMT19937 single, stretches;
  single.init(4321);
  stretches.init(4321);
  // Stretches of uneven length, so that some end inside a block and some cross into a new one.
  std::vector<std::uint64_t> taken;
  for (std::uint32_t count : {1u, 8u, 300u, 5u, 1000u, 0u, 64u, 311u}) {
    const std::size_t from = taken.size();
    taken.resize(from + count);
    stretches.next64s(taken.data() + from, count);
  }
  for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i], single.next64()) << i;
  EXPECT_EQ(stretches.next64(), single.next64());
}

// Answers the draws it is given and notes the seed it got.
class FakeGenerator : public Ov::iRandom {
 public:
  explicit FakeGenerator(std::vector<std::uint32_t>& seeds) : seeds_(seeds) {}
  void init(std::uint32_t seed) override { seeds_.push_back(seed); }
  std::uint64_t next64() override {
    if (draws.empty()) return 0;
    const std::uint64_t value = draws.front();
    draws.pop_front();
    return value;
  }
  std::deque<std::uint64_t> draws;

 private:
  std::vector<std::uint32_t>& seeds_;
};

struct FakePool {
  explicit FakePool(unsigned members, std::uint32_t seedStep = 3) {
    pool = std::make_unique<Ov::cRandomPool>(seedStep, 0, members, [this] {
      auto generator = std::make_unique<FakeGenerator>(seeds);
      generators.push_back(generator.get());
      return generator;
    });
  }
  std::vector<std::uint32_t> seeds;
  std::vector<FakeGenerator*> generators;
  std::unique_ptr<Ov::cRandomPool> pool;
};

TEST(RandomPool, MapsDrawsThrough65535Steps) {
  FakePool fake(1);
  auto& draws = fake.generators[0]->draws;
  struct Case {
    std::uint64_t draw;
    std::int32_t min, max, expected;
  };
  const Case cases[] = {
      {32767, 0, 1, 0},
      {32768, 0, 1, 1},
      {65535 + 32768, 0, 1, 1},  // the draw is taken mod 65535
      {65534, 5, 5, 5},
      {0, 5, 5, 5},
      {65534, 10, -10, 10},  // the ends swapped
      {0, 10, -10, -10},
      {65534, INT32_MIN, INT32_MAX, INT32_MAX - 131071},  // INT32_MIN + 65534 x 65536
      {0, INT32_MIN, INT32_MAX, INT32_MIN},
  };
  for (const Case& c : cases) {
    draws.push_back(c.draw);
    EXPECT_EQ(fake.pool->randomInt(c.min, c.max), c.expected) << c.draw << " in " << c.min << ".." << c.max;
  }
  for (std::uint64_t draw : {0ull, 1234ull, 65534ull}) {
    draws.push_back(draw);
    EXPECT_EQ(fake.pool->randomFloat(2.0f, 2.0f), 2.0f);
  }
  draws.push_back(65534);
  EXPECT_LT(fake.pool->randomFloat(-1.0f, 3.0f), 3.0f);
  draws.push_back(65535 / 2);
  EXPECT_NEAR(fake.pool->randomFloat(-1.0f, 3.0f), 1.0f, 1e-4f);
}

TEST(RandomPool, IntegerMappingEqualsTheDoubleSumForEveryStep) {
  // The mapping as the effect data were made with: in doubles, truncated.
  const auto inDoubles = [](std::uint32_t step, std::int32_t min, std::int32_t max) {
    if (min > max) std::swap(min, max);
    const double span =
        static_cast<double>(static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min)) + 1.0;
    const auto offset = static_cast<std::uint32_t>(static_cast<double>(step) * span / 65536.0);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(min) + offset);
  };
  const std::pair<std::int32_t, std::int32_t> ranges[] = {
      {0, 0},
      {0, 1},
      {-3, 3},
      {60, 90},
      {90, 60},
      {0, 65534},
      {0, 65535},
      {0, 65536},
      {-128, 127},
      {0, 99999},
      {1, 0x7FFFFFFF},
      {INT32_MIN, 0},
      {INT32_MIN, INT32_MAX},
      {INT32_MAX, INT32_MIN},
      {-0x40000001, 0x40000000},
      {INT32_MAX - 1, INT32_MAX},
  };
  for (const auto& [min, max] : ranges) {
    std::uint32_t mismatches = 0, first = 0;
    for (std::uint32_t step = 0; step <= 0xFFFF; ++step) {
      if (Ov::cRandomPool::IntFromStep(step, min, max) != inDoubles(step, min, max) && mismatches++ == 0)
        first = step;
    }
    EXPECT_EQ(mismatches, 0u) << min << ".." << max << ", first at step " << first;
  }
}

TEST(RandomPool, MembersTakeTurnsStartingWithTheSecond) {
  FakePool fake(2);
  fake.generators[0]->draws = {0, 0};
  fake.generators[1]->draws = {1, 1};
  EXPECT_EQ(fake.pool->draw(), 1u);
  EXPECT_EQ(fake.pool->draw(), 0u);
  EXPECT_EQ(fake.pool->draw(), 1u);
  EXPECT_EQ(fake.pool->draw(), 0u);

  FakePool single(1);
  single.generators[0]->draws = {4, 5, 6};
  for (std::uint64_t expected : {4u, 5u, 6u}) EXPECT_EQ(single.pool->draw(), expected);
}

// Answers the index of its member and notes the threads that drew from it.
class MemberGenerator : public Ov::iRandom {
 public:
  explicit MemberGenerator(std::uint64_t index) : index_(index) {}
  void init(std::uint32_t) override {}
  std::uint64_t next64() override {
    std::lock_guard<std::mutex> guard(mutex_);  // the pool's member lock already serialises; TSan sees it
    threads.insert(std::this_thread::get_id());
    return index_;
  }
  std::set<std::thread::id> threads;

 private:
  std::mutex mutex_;
  std::uint64_t index_;
};

TEST(RandomPool, ThreadsDrawingTogetherKeepToMembersOfTheirOwn) {
  std::vector<MemberGenerator*> members;
  std::uint64_t next = 0;
  Ov::cRandomPool pool(9, 0, 4, [&] {
    auto generator = std::make_unique<MemberGenerator>(next++);
    members.push_back(generator.get());
    return generator;
  });
  EXPECT_EQ(pool.draw(), 1u);  // alone, this thread takes every member in turn
  EXPECT_EQ(pool.draw(), 2u);
  std::vector<std::uint64_t> second;
  std::thread other([&] {
    for (int i = 0; i < 6; ++i) second.push_back(pool.draw());
  });
  other.join();
  std::vector<std::uint64_t> first;
  for (int i = 0; i < 6; ++i) first.push_back(pool.draw());
  // With two threads seen, the first keeps to members 0 and 2, the second to 1 and 3.
  EXPECT_EQ(second, (std::vector<std::uint64_t>{3, 1, 3, 1, 3, 1}));
  EXPECT_EQ(first, (std::vector<std::uint64_t>{2, 0, 2, 0, 2, 0}));
  EXPECT_EQ(members[1]->threads.size(), 2u);  // shared only before the second thread came
  EXPECT_EQ(members[3]->threads.size(), 1u);
}

TEST(RandomPool, ALoneThreadGetsEachOwnMembersSequenceInTurn) {
  // Numbers the pool takes from its own generators ahead of the draws come out in the members' order,
  // across refills and regenerations, and with more members than take numbers ahead.
  for (unsigned members : {1u, 3u, 20u}) {
    Ov::cRandomPool pool(7, 0, members);
    std::vector<Ov::cSFMT19937> expected(members);
    for (unsigned i = 0; i < members; ++i) expected[i].init((i + 1) * 7);
    for (int i = 0; i < 3000; ++i)
      ASSERT_EQ(pool.draw(), expected[(i + 1) % members].next64()) << members << " members, draw " << i;
  }
}

TEST(RandomPool, ThreadsSharingOneMemberNeverGetTheSameNumber) {
  constexpr int kThreads = 4, kDraws = 3000;
  Ov::cRandomPool pool(7, 0, 1);
  std::vector<std::vector<std::uint64_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &list = drawn[t]] {
      for (int i = 0; i < kDraws; ++i) list.push_back(pool.draw());
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Where each number stands in the member's sequence; a thread's numbers come in that order, and a
  // thread drops at most the rest of one run each time another thread first draws.
  Ov::cSFMT19937 member;
  member.init(7);
  std::map<std::uint64_t, int> place;
  for (int i = 0; i < kThreads * kDraws + kThreads * kThreads * 64; ++i) place.emplace(member.next64(), i);
  std::set<std::uint64_t> all;
  for (const std::vector<std::uint64_t>& list : drawn) {
    int last = -1;
    for (std::uint64_t value : list) {
      const auto at = place.find(value);
      ASSERT_NE(at, place.end());
      ASSERT_GT(at->second, last);
      last = at->second;
      ASSERT_TRUE(all.insert(value).second);
    }
  }
}

TEST(RandomPool, SeedsMemberIWithIPlusOneTimesTheStep) {
  FakePool fake(4, 1000);
  EXPECT_EQ(fake.seeds, (std::vector<std::uint32_t>{1000, 2000, 3000, 4000}));
  FakePool clocked(2, 0);
  ASSERT_EQ(clocked.seeds.size(), 2u);
  EXPECT_EQ(clocked.seeds[1], 2 * clocked.seeds[0]);
  EXPECT_GT(clocked.seeds[0], 2000u);  // the year alone is past it
  EXPECT_EQ(FakePool(300).pool->memberCount(), Ov::cRandomPool::kMaxMembers);
}

TEST(RandomPool, FreeFunctionsDrawFromTheLivePool) {
  Ov::cRandomPool pool(11, 0, 3);
  EXPECT_EQ(Ov::cRandomPool::Instance(), &pool);
  bool seen[7] = {};
  for (int i = 0; i < 2000; ++i) {
    const std::int32_t value = Ov::RandomInt(-3, 3);
    ASSERT_GE(value, -3);
    ASSERT_LE(value, 3);
    seen[value + 3] = true;
    const float f = Ov::RandomFloat(0.5f, 1.5f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LT(f, 1.5f);
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

}  // namespace
