#include "host/memory/pool_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Brel {
namespace {

struct Texture {
  explicit Texture(int id) : id(id) { ++alive; }
  ~Texture() { --alive; }
  int id;
  char name[40] = {};
  static inline int alive = 0;
};

template <typename T, typename... Args>
std::shared_ptr<T> MakePooled(Args&&... args) {
  return std::allocate_shared<T>(TPoolAllocator<T>(), std::forward<Args>(args)...);
}

TEST(PoolAllocatorTest, SharedObjectsAreBuiltAndDestroyedInPoolChunks) {
  {
    auto texture = MakePooled<Texture>(7);
    EXPECT_EQ(texture->id, 7);
    EXPECT_EQ(Texture::alive, 1);
  }
  EXPECT_EQ(Texture::alive, 0);
}

TEST(PoolAllocatorTest, ReleasedChunkIsReusedByTheNextObject) {
  auto first = MakePooled<Texture>(1);
  const void* address = first.get();
  first.reset();
  auto second = MakePooled<Texture>(2);
  EXPECT_EQ(second.get(), address);
}

bool InStlArena(const void* address) {
  Allocator& arena = Allocator::Arena(Allocator::kStl);
  std::lock_guard lock(arena.mutex);
  const auto* byte = static_cast<const std::byte*>(address);
  for (std::size_t index = 0; index < arena.heap->SegmentCount(); ++index)
    if (byte >= arena.heap->SegmentBegin(index) && byte < arena.heap->SegmentEnd(index)) return true;
  return false;
}

TEST(PoolAllocatorTest, PoolBlocksComeFromTheStlArena) {
  auto object = MakePooled<Texture>(3);
  EXPECT_TRUE(InStlArena(object.get()));
  auto ordinary = std::make_shared<Texture>(4);
  EXPECT_FALSE(InStlArena(ordinary.get()));
}

template <std::size_t kAlignment>
void ExpectPooledObjectsAligned() {
  struct alignas(kAlignment) Matrix {
    float m[16];
    char tail[kAlignment / 2];  // a size that is no multiple of the alignment
  };
  // More than one block of the pool, whose chunks must all stay aligned.
  std::vector<std::shared_ptr<Matrix>> matrices;
  for (int i = 0; i < 100; ++i) {
    matrices.push_back(MakePooled<Matrix>());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(matrices.back().get()) % kAlignment, 0u)
        << kAlignment << " " << i;
  }
  std::vector<Matrix, TPoolAllocator<Matrix>> several(3);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(several.data()) % kAlignment, 0u) << kAlignment;
}

TEST(PoolAllocatorTest, OverAlignedTypesKeepTheirAlignment) {
  ExpectPooledObjectsAligned<32>();
  // Wider than the arena's own alignment: the pool's blocks are aligned for it.
  ExpectPooledObjectsAligned<64>();
}

TEST(PoolAllocatorTest, ContainersOfSeveralElementsAreServedToo) {
  std::vector<int, TPoolAllocator<int>> values;
  for (int i = 0; i < 1000; ++i) values.push_back(i);
  EXPECT_EQ(values[999], 999);
}

// The game thread and a background load take and return chunks of the same pool at once. Each object
// carries its owner's stamp; a chunk handed out twice would show up as a stamp changed under its owner.
TEST(PoolAllocatorTest, TwoThreadsShareOnePoolSafely) {
  struct Job {
    int owner;
    int serial;
  };
  auto work = [](int owner, std::set<const void*>* seen) {
    std::vector<std::shared_ptr<Job>> live;
    bool intact = true;
    for (int serial = 0; serial < 20000; ++serial) {
      live.push_back(std::allocate_shared<Job>(TPoolAllocator<Job>(), Job{owner, serial}));
      seen->insert(live.back().get());
      if (live.size() > 50) {
        for (const auto& job : live) intact = intact && job->owner == owner;
        live.erase(live.begin(), live.begin() + 25);
      }
    }
    for (const auto& job : live) intact = intact && job->owner == owner;
    return intact;
  };
  std::set<const void*> seenA, seenB;
  bool intactA = false, intactB = false;
  std::thread other([&] { intactB = work(2, &seenB); });
  intactA = work(1, &seenA);
  other.join();
  EXPECT_TRUE(intactA);
  EXPECT_TRUE(intactB);
  EXPECT_GT(seenA.size(), 50u);
}

// Each thread keeps free chunks of its own; when it ends they go back to the pool, and so does a chunk
// released during its end, after its list has gone. Both are handed out again elsewhere.
TEST(PoolAllocatorTest, ChunksOfAnEndedThreadAreHandedOutAgain) {
  struct Sprite {
    int frame = 0;
  };
  const void* released = nullptr;
  const void* releasedAtEnd = nullptr;
  std::thread([&] {
    thread_local std::shared_ptr<Sprite> kept;  // destroyed after the thread's own chunk list
    auto sprite = MakePooled<Sprite>();
    kept = MakePooled<Sprite>();
    released = sprite.get();
    releasedAtEnd = kept.get();
    sprite.reset();
  }).join();
  ASSERT_NE(released, nullptr);

  // This thread may hold free chunks of its own from earlier tests, which come first; a bound far
  // beyond any such list tells "handed out later" from "lost".
  std::vector<std::shared_ptr<Sprite>> sprites;
  std::set<const void*> addresses;
  constexpr int kEnoughForAnyEarlierList = 100000;
  for (int i = 0; i < kEnoughForAnyEarlierList &&
                  (addresses.count(released) == 0 || addresses.count(releasedAtEnd) == 0);
       ++i) {
    sprites.push_back(MakePooled<Sprite>());
    addresses.insert(sprites.back().get());
  }
  EXPECT_EQ(addresses.count(released), 1u);
  EXPECT_EQ(addresses.count(releasedAtEnd), 1u);
}

}  // namespace
}  // namespace Brel
