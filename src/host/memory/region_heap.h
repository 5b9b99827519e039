#pragma once
// Brel::RegionHeap: a boundary-tag heap laid over one reserved memory region, growing by further
// segments when the region runs out. It has no lock of its own: every call must be serialised by the
// owner (the arenas hold a mutex per heap).
//
// Blocks are 32-byte aligned and carry a 4-byte size tag, so a request of n bytes occupies
// max(32, n + 4 rounded up to 32) bytes. Requests of 256 KB or more that the segments cannot serve get a
// mapping of their own, returned to the system when freed. Otherwise a full heap grows its last segment in
// place or adds a segment, by at least an eighth of its first region (address space costs nothing until
// committed, and pages are committed as they are carved). Free chunks coalesce with their neighbours;
// extra segments that become wholly free are released, and free memory at the end of the heap is
// decommitted once more than the trim threshold of it is committed.
#include <cstddef>
#include <cstdint>

namespace Brel {

struct RegionHeapInfo {
  std::size_t footprint = 0;  // address space held: every segment plus every own-mapping block
  std::size_t freeBytes = 0;  // free chunks plus the unused end of the heap
  std::size_t usedBytes = 0;  // footprint - freeBytes (blocks in use and the heap's bookkeeping)
};

class RegionHeap {
 public:
  static constexpr std::size_t kAlignment = 32;
  static constexpr std::size_t kLargestRequest = 0xFFFFFF7F;      // larger requests fail
  static constexpr std::size_t kOwnMappingThreshold = 0x40000;    // 256 KB
  static constexpr std::size_t kTrimThreshold = 2 * 1024 * 1024;  // 2 MB
  static constexpr std::size_t kSegmentGranularity = 64 * 1024;   // growth and commit step
  static constexpr unsigned kFreesPerReleaseCheck = 4095;
  static constexpr std::size_t kLargestCapacity = 0xC0000000;  // keeps chunk sizes within 32 bits

  // Reserves a region able to hold `capacity` bytes of blocks plus the heap's bookkeeping and lays the
  // heap over it. Null when the capacity is out of range or the system refuses the region.
  static RegionHeap* Create(std::size_t capacity);
  // Returns every segment and own mapping to the system; `heap` and all its blocks become invalid.
  static void Destroy(RegionHeap* heap);

  // Bytes a request of `bytes` occupies in a segment.
  static std::size_t OccupiedSize(std::size_t bytes);

  void* Malloc(std::size_t bytes);
  // `alignment` up to 32 is the same as Malloc; larger values must be powers of two (others are rounded
  // up to one).
  void* Memalign(std::size_t alignment, std::size_t bytes);
  // Null is ignored. A pointer the heap did not hand out, or a block freed twice, aborts the process
  // where it can be detected.
  void Free(void* block);

  RegionHeapInfo GetInfo() const;

  // Inspection for tests and diagnostics.
  std::size_t OccupiedSizeOf(const void* block) const;
  bool HasOwnMapping(const void* block) const;
  std::size_t SegmentCount() const;
  std::size_t OwnMappingCount() const;
  std::size_t CommittedBytes() const;
  // The address range of segment `index` (0 is the region the heap was created with).
  const std::byte* SegmentBegin(std::size_t index) const;
  const std::byte* SegmentEnd(std::size_t index) const;
  // Walks every chunk and free list; false when a tag or link is inconsistent.
  bool Verify() const;

  // Releases every extra segment that holds no block (also done every kFreesPerReleaseCheck frees).
  void ReleaseUnusedSegments();

 private:
  struct Segment;
  struct OwnMapping;
  // Small bins hold one chunk size each, so taking and filing them never walks a list; large bins hold a
  // range of sizes, sorted.
  static constexpr std::size_t kSmallBinCount = 255;  // chunk sizes 32..8160, one bin per size
  static constexpr std::size_t kLargeBinCount = 76;   // four bins per power of two from 8192 up
  static constexpr std::size_t kBinCount = kSmallBinCount + kLargeBinCount;
  static constexpr std::size_t kBinMapWords = (kBinCount + 63) / 64;

  RegionHeap() = default;
  static std::size_t BinIndex(std::size_t chunkSize);

  void InsertFree(std::byte* chunk, std::size_t size);
  void UnlinkFree(std::byte* chunk);
  std::byte* TakeFromBins(std::size_t size);
  std::byte* SplitTaken(std::byte* chunk, std::size_t size);
  std::byte* TakeFromTop(std::size_t size);
  bool GrowTop(std::size_t size);
  void RetireTop();
  bool CommitUpTo(Segment* segment, const std::byte* end);
  void TrimTop();
  void* MallocOwnMapping(std::size_t size);
  void FreeOwnMapping(std::byte* chunk);
  void NoteAddress(const std::byte* address);
  const Segment* SegmentAt(std::size_t index) const;

  std::byte* bins_[kBinCount] = {};
  std::uint64_t binMap_[kBinMapWords] = {};  // bit i set when bins_[i] is not empty
  std::size_t binnedBytes_ = 0;
  std::byte* top_ = nullptr;  // the chunk reaching to the end of topSegment_, never in a bin
  std::size_t topSize_ = 0;
  Segment* topSegment_ = nullptr;
  Segment* segments_ = nullptr;  // the region the heap was created in comes first
  OwnMapping* ownMappings_ = nullptr;
  std::size_t ownMappingBytes_ = 0;
  const std::byte* lowestAddress_ = nullptr;
  unsigned freesSinceReleaseCheck_ = 0;
  std::size_t growthStep_ = 0;  // the least a growth adds: an eighth of the first region
};

}  // namespace Brel
