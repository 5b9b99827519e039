#include "host/memory/region_heap.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/system/memory_region.h"

namespace Brel {

// Chunk layout. Every chunk starts 8 bytes before a 32-byte boundary, so its payload is 32-aligned:
//
//   chunk + 0   prevFoot  u32  size of the previous chunk, valid only while that chunk is free
//   chunk + 4   head      u32  this chunk's size (a multiple of 32) | kPrevInUse | kInUse | kOwnMapped
//   chunk + 8   payload   in use: the caller's bytes, running on over the next chunk's prevFoot, which
//                         is why a block costs only its 4-byte head;
//                         free: next and prev links of its bin list, then the size again as the next
//                         chunk's prevFoot (the boundary tag that lets a freed neighbour coalesce)
//
// A segment is one reserved region: a Segment record at its base (in the first region also the heap
// itself), then chunks. The segment holding the top chunk ends with the top, which reaches to the end of
// the region and is committed only as far as it has been carved. Any other segment ends with a fence: a
// chunk of size 0 marked in use, so no coalescing crosses it.
//
// Own mappings (large requests the segments cannot serve) put an OwnMapping record at the mapping's base
// and the chunk after it; their prevFoot holds the chunk's offset from that base.
namespace {
constexpr std::size_t kChunkPrefix = 8;
constexpr std::size_t kTagSize = 4;
constexpr std::size_t kMinChunk = 32;
constexpr std::size_t kFirstLargeSize = 8192;
constexpr unsigned kFirstLargePower = 13;  // of kFirstLargeSize
constexpr std::size_t kOwnMappingChunkOffset = 56;
constexpr std::uint32_t kPrevInUse = 1;
constexpr std::uint32_t kInUse = 2;
constexpr std::uint32_t kOwnMapped = 4;
constexpr std::uint32_t kFlagMask = 31;

struct FreeLinks {
  std::byte* next;
  std::byte* prev;
};

std::uint32_t& PrevFoot(std::byte* chunk) { return *reinterpret_cast<std::uint32_t*>(chunk); }
std::uint32_t& Head(std::byte* chunk) { return *reinterpret_cast<std::uint32_t*>(chunk + 4); }
std::size_t SizeOf(std::byte* chunk) { return Head(chunk) & ~kFlagMask; }
FreeLinks& Links(std::byte* chunk) { return *reinterpret_cast<FreeLinks*>(chunk + kChunkPrefix); }
std::byte* Payload(std::byte* chunk) { return chunk + kChunkPrefix; }
std::byte* ChunkOf(const void* block) {
  return const_cast<std::byte*>(static_cast<const std::byte*>(block)) - kChunkPrefix;
}

constexpr std::size_t RoundUp(std::size_t value, std::size_t step) {
  return (value + step - 1) & ~(step - 1);
}

// The first chunk position at or after `address`.
std::byte* FirstChunkAt(std::byte* address) {
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  return address + (RoundUp(value + kChunkPrefix, RegionHeap::kAlignment) - kChunkPrefix - value);
}

[[noreturn]] void Corrupt(const char* what) {
  std::fprintf(stderr, "RegionHeap: %s\n", what);
  std::abort();
}
}  // namespace

struct RegionHeap::Segment {
  vemra::platform::MemoryRegion region;
  std::byte* chunks = nullptr;
  std::size_t committed = 0;   // bytes from the region's base that are readable and writable
  std::byte* fence = nullptr;  // null while this segment holds the top
  Segment* next = nullptr;

  std::byte* Limit() const { return region.Base() + region.Size() - kChunkPrefix; }
};

struct RegionHeap::OwnMapping {
  vemra::platform::MemoryRegion region;
  OwnMapping* next = nullptr;
  OwnMapping* prev = nullptr;
};
static_assert(kOwnMappingChunkOffset % RegionHeap::kAlignment == RegionHeap::kAlignment - kChunkPrefix);

RegionHeap* RegionHeap::Create(std::size_t capacity) {
  if (capacity == 0 || capacity > kLargestCapacity) return nullptr;
  const std::size_t recordBytes =
      RoundUp(sizeof(Segment), kAlignment) + RoundUp(sizeof(RegionHeap), kAlignment);
  auto region = vemra::platform::MemoryRegion::Reserve(
      RoundUp(capacity + recordBytes + kAlignment + kChunkPrefix, kSegmentGranularity));
  if (!region || !region.Commit(0, kSegmentGranularity)) return nullptr;

  std::byte* base = region.Base();
  auto* segment = new (base) Segment{std::move(region)};
  segment->committed = kSegmentGranularity;
  auto* heap = new (base + RoundUp(sizeof(Segment), kAlignment)) RegionHeap();
  segment->chunks = FirstChunkAt(reinterpret_cast<std::byte*>(heap + 1));
  heap->segments_ = segment;
  heap->topSegment_ = segment;
  heap->top_ = segment->chunks;
  heap->topSize_ = static_cast<std::size_t>(segment->Limit() - segment->chunks);
  Head(heap->top_) = static_cast<std::uint32_t>(heap->topSize_) | kPrevInUse;
  heap->lowestAddress_ = base;
  heap->growthStep_ = RoundUp(segment->region.Size() / 8, kSegmentGranularity);
  return heap;
}

void RegionHeap::Destroy(RegionHeap* heap) {
  if (!heap) return;
  for (OwnMapping* mapping = heap->ownMappings_; mapping;) {
    OwnMapping* next = mapping->next;
    auto doomed = std::move(mapping->region);
    mapping = next;
  }
  for (Segment* segment = heap->segments_->next; segment;) {
    Segment* next = segment->next;
    auto doomed = std::move(segment->region);
    segment = next;
  }
  // The heap record lives in the first region: nothing may touch it once this goes.
  auto first = std::move(heap->segments_->region);
}

std::size_t RegionHeap::OccupiedSize(std::size_t bytes) {
  return std::max(kMinChunk, RoundUp(bytes + kTagSize, kAlignment));
}

std::size_t RegionHeap::BinIndex(std::size_t chunkSize) {
  if (chunkSize < kFirstLargeSize) return chunkSize / kAlignment - 1;
  const unsigned power = static_cast<unsigned>(std::bit_width(chunkSize)) - 1;  // 13 for 8192..16383
  const std::size_t quarter = (chunkSize >> (power - 2)) & 3;
  return kSmallBinCount + (power - kFirstLargePower) * 4 + quarter;
}

// Bin lists are sorted by size, so the first chunk that fits is the best fit of its bin, and the head of
// any later non-empty bin fits too. A chunk goes before others of its size, so among equals the most
// recently freed is taken first.
void RegionHeap::InsertFree(std::byte* chunk, std::size_t size) {
  const std::size_t index = BinIndex(size);
  std::byte* prev = nullptr;
  std::byte* node = bins_[index];
  while (index >= kSmallBinCount && node && SizeOf(node) < size) {
    prev = node;
    node = Links(node).next;
  }
  Links(chunk) = {node, prev};
  (prev ? Links(prev).next : bins_[index]) = chunk;
  if (node) Links(node).prev = chunk;
  binMap_[index / 64] |= std::uint64_t{1} << (index % 64);
  binnedBytes_ += size;
}

void RegionHeap::UnlinkFree(std::byte* chunk) {
  const std::size_t size = SizeOf(chunk);
  const std::size_t index = BinIndex(size);
  const FreeLinks links = Links(chunk);
  std::byte*& fromPrev = links.prev ? Links(links.prev).next : bins_[index];
  if (fromPrev != chunk || (links.next && Links(links.next).prev != chunk)) Corrupt("free list links broken");
  fromPrev = links.next;
  if (links.next) Links(links.next).prev = links.prev;
  if (!bins_[index]) binMap_[index / 64] &= ~(std::uint64_t{1} << (index % 64));
  binnedBytes_ -= size;
}

std::byte* RegionHeap::SplitTaken(std::byte* chunk, std::size_t size) {
  UnlinkFree(chunk);
  const std::size_t chunkSize = SizeOf(chunk);
  if (chunkSize - size >= kMinChunk) {
    std::byte* rest = chunk + size;
    const std::size_t restSize = chunkSize - size;
    Head(rest) = static_cast<std::uint32_t>(restSize) | kPrevInUse;
    PrevFoot(rest + restSize) = static_cast<std::uint32_t>(restSize);
    InsertFree(rest, restSize);
    Head(chunk) = static_cast<std::uint32_t>(size) | kInUse | kPrevInUse;
  } else {
    Head(chunk) = static_cast<std::uint32_t>(chunkSize) | kInUse | kPrevInUse;
    Head(chunk + chunkSize) |= kPrevInUse;
  }
  return chunk;
}

std::byte* RegionHeap::TakeFromBins(std::size_t size) {
  const std::size_t index = BinIndex(size);
  if (index < kSmallBinCount) {
    if (bins_[index]) return SplitTaken(bins_[index], size);
  } else {
    for (std::byte* node = bins_[index]; node; node = Links(node).next)
      if (SizeOf(node) >= size) return SplitTaken(node, size);
  }
  for (std::size_t word = (index + 1) / 64; word < kBinMapWords; ++word) {
    std::uint64_t bits = binMap_[word];
    if (word == (index + 1) / 64) bits &= ~std::uint64_t{0} << ((index + 1) % 64);
    if (bits) return SplitTaken(bins_[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))], size);
  }
  return nullptr;
}

bool RegionHeap::CommitUpTo(Segment* segment, const std::byte* end) {
  const auto needed = static_cast<std::size_t>(end - segment->region.Base());
  if (needed <= segment->committed) return true;
  const std::size_t target = std::min(RoundUp(needed, kSegmentGranularity), segment->region.Size());
  if (!segment->region.Commit(segment->committed, target - segment->committed)) return false;
  segment->committed = target;
  return true;
}

// The top always keeps at least a minimal chunk, so it never vanishes.
std::byte* RegionHeap::TakeFromTop(std::size_t size) {
  if (topSize_ < size + kMinChunk) return nullptr;
  std::byte* chunk = top_;
  std::byte* newTop = top_ + size;
  if (!CommitUpTo(topSegment_, newTop + kChunkPrefix)) return nullptr;
  Head(chunk) = static_cast<std::uint32_t>(size) | kInUse | kPrevInUse;
  top_ = newTop;
  topSize_ -= size;
  Head(top_) = static_cast<std::uint32_t>(topSize_) | kPrevInUse;
  return chunk;
}

// Turns the top into an ordinary free chunk closed by a fence, before a new segment takes over the top.
void RegionHeap::RetireTop() {
  Segment* segment = topSegment_;
  std::byte* fence = segment->Limit();
  if (!CommitUpTo(segment, segment->region.Base() + segment->region.Size()))
    fence = segment->region.Base() + segment->committed - kChunkPrefix;
  if (fence > top_) {
    const auto size = static_cast<std::size_t>(fence - top_);
    Head(top_) = static_cast<std::uint32_t>(size) | kPrevInUse;
    PrevFoot(fence) = static_cast<std::uint32_t>(size);
    Head(fence) = kInUse;
    InsertFree(top_, size);
  } else {
    Head(fence) = kInUse | kPrevInUse;
  }
  segment->fence = fence;
  top_ = nullptr;
  topSize_ = 0;
}

// Extends the top segment in place when the address space after it is free; otherwise starts a new
// segment, which then holds the top.
bool RegionHeap::GrowTop(std::size_t size) {
  const std::size_t needed = size + kMinChunk + kChunkPrefix;
  const std::size_t extra = std::max(RoundUp(needed, kSegmentGranularity), growthStep_);
  if (topSegment_->region.Size() + extra <= kLargestCapacity && topSegment_->region.GrowInPlace(extra)) {
    topSize_ += extra;
    Head(top_) = static_cast<std::uint32_t>(topSize_) | kPrevInUse;
    return true;
  }
  const std::size_t recordBytes = RoundUp(sizeof(Segment), kAlignment);
  auto region = vemra::platform::MemoryRegion::Reserve(
      std::max(RoundUp(needed + recordBytes + kAlignment, kSegmentGranularity), growthStep_));
  if (!region || !region.Commit(0, kSegmentGranularity)) return false;
  RetireTop();
  auto* segment = new (region.Base()) Segment{std::move(region)};
  segment->committed = kSegmentGranularity;
  segment->chunks = FirstChunkAt(reinterpret_cast<std::byte*>(segment) + recordBytes);
  segment->next = segments_->next;
  segments_->next = segment;
  NoteAddress(segment->region.Base());
  topSegment_ = segment;
  top_ = segment->chunks;
  topSize_ = static_cast<std::size_t>(segment->Limit() - top_);
  Head(top_) = static_cast<std::uint32_t>(topSize_) | kPrevInUse;
  return true;
}

void RegionHeap::NoteAddress(const std::byte* address) { lowestAddress_ = std::min(lowestAddress_, address); }

void* RegionHeap::MallocOwnMapping(std::size_t size) {
  static_assert(sizeof(OwnMapping) <= kOwnMappingChunkOffset);
  auto region = vemra::platform::MemoryRegion::Reserve(kOwnMappingChunkOffset + size + kTagSize);
  if (!region || !region.Commit(0, region.Size())) return nullptr;
  ownMappingBytes_ += region.Size();
  auto* mapping = new (region.Base()) OwnMapping{std::move(region), ownMappings_, nullptr};
  if (ownMappings_) ownMappings_->prev = mapping;
  ownMappings_ = mapping;
  NoteAddress(mapping->region.Base());
  std::byte* chunk = mapping->region.Base() + kOwnMappingChunkOffset;
  PrevFoot(chunk) = kOwnMappingChunkOffset;
  Head(chunk) = static_cast<std::uint32_t>(size) | kInUse | kOwnMapped;
  return Payload(chunk);
}

void RegionHeap::FreeOwnMapping(std::byte* chunk) {
  const std::size_t offset = PrevFoot(chunk);
  auto* mapping = reinterpret_cast<OwnMapping*>(chunk - offset);
  if (offset < kOwnMappingChunkOffset || !mapping->region.Contains(chunk)) Corrupt("own mapping tag damaged");
  (mapping->prev ? mapping->prev->next : ownMappings_) = mapping->next;
  if (mapping->next) mapping->next->prev = mapping->prev;
  ownMappingBytes_ -= mapping->region.Size();
  auto doomed = std::move(mapping->region);
}

void* RegionHeap::Malloc(std::size_t bytes) {
  if (bytes > kLargestRequest) return nullptr;
  const std::size_t size = OccupiedSize(bytes);
  if (std::byte* chunk = TakeFromBins(size)) return Payload(chunk);
  if (std::byte* chunk = TakeFromTop(size)) return Payload(chunk);
  if (bytes >= kOwnMappingThreshold) return MallocOwnMapping(size);
  if (!GrowTop(size)) return nullptr;
  std::byte* chunk = TakeFromTop(size);
  return chunk ? Payload(chunk) : nullptr;
}

// Over-allocates, then frees the chunk's lead so the payload lands on the boundary, and its tail.
void* RegionHeap::Memalign(std::size_t alignment, std::size_t bytes) {
  if (alignment <= kAlignment) return Malloc(bytes);
  alignment = std::bit_ceil(alignment);
  if (alignment > (std::size_t{1} << 30) || bytes > kLargestRequest - alignment - kMinChunk) return nullptr;
  auto* block = static_cast<std::byte*>(Malloc(bytes + alignment + kMinChunk));
  if (!block) return nullptr;
  std::byte* chunk = ChunkOf(block);
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  if (address % alignment != 0) {
    std::size_t lead = RoundUp(address, alignment) - address;
    if (lead < kMinChunk) lead += alignment;
    std::byte* aligned = chunk + lead;
    const std::size_t alignedSize = SizeOf(chunk) - lead;
    if (Head(chunk) & kOwnMapped) {
      PrevFoot(aligned) = PrevFoot(chunk) + static_cast<std::uint32_t>(lead);
      Head(aligned) = static_cast<std::uint32_t>(alignedSize) | kInUse | kOwnMapped;
      return Payload(aligned);
    }
    Head(aligned) = static_cast<std::uint32_t>(alignedSize) | kInUse | kPrevInUse;
    Head(chunk) = static_cast<std::uint32_t>(lead) | kInUse | (Head(chunk) & kPrevInUse);
    Free(Payload(chunk));
    chunk = aligned;
  }
  if (!(Head(chunk) & kOwnMapped)) {
    const std::size_t needed = OccupiedSize(bytes);
    const std::size_t have = SizeOf(chunk);
    if (have - needed >= kMinChunk) {
      std::byte* tail = chunk + needed;
      Head(tail) = static_cast<std::uint32_t>(have - needed) | kInUse | kPrevInUse;
      Head(chunk) = static_cast<std::uint32_t>(needed) | kInUse | (Head(chunk) & kPrevInUse);
      Free(Payload(tail));
    }
  }
  return Payload(chunk);
}

void RegionHeap::Free(void* block) {
  if (!block) return;
  if (reinterpret_cast<std::uintptr_t>(block) % kAlignment != 0 || ChunkOf(block) < lowestAddress_)
    Corrupt("free of a block this heap did not hand out");
  std::byte* chunk = ChunkOf(block);
  const std::uint32_t head = Head(chunk);
  if (head & kOwnMapped) {
    FreeOwnMapping(chunk);
    return;
  }
  if (!(head & kInUse)) Corrupt("block freed twice");
  std::size_t size = head & ~kFlagMask;
  std::byte* next = chunk + size;
  if (next != top_ && !(Head(next) & kPrevInUse)) Corrupt("boundary tag damaged");

  if (!(head & kPrevInUse)) {
    const std::size_t prevSize = PrevFoot(chunk);
    std::byte* prev = chunk - prevSize;
    if (prevSize < kMinChunk || prev < lowestAddress_ || SizeOf(prev) != prevSize || (Head(prev) & kInUse))
      Corrupt("boundary tag damaged");
    UnlinkFree(prev);
    chunk = prev;
    size += prevSize;
  }
  if (next == top_) {
    top_ = chunk;
    topSize_ += size;
    Head(top_) = static_cast<std::uint32_t>(topSize_) | kPrevInUse;
    TrimTop();
  } else {
    const std::uint32_t nextHead = Head(next);
    if (!(nextHead & kInUse)) {
      UnlinkFree(next);
      size += nextHead & ~kFlagMask;
    } else {
      Head(next) = nextHead & ~kPrevInUse;
    }
    Head(chunk) = static_cast<std::uint32_t>(size) | kPrevInUse;
    PrevFoot(chunk + size) = static_cast<std::uint32_t>(size);
    InsertFree(chunk, size);
  }
  if (++freesSinceReleaseCheck_ >= kFreesPerReleaseCheck) ReleaseUnusedSegments();
}

// Gives the pages of a large free top back to the system, keeping one commit step past its head.
void RegionHeap::TrimTop() {
  Segment* segment = topSegment_;
  const std::size_t keep =
      RoundUp(static_cast<std::size_t>(top_ + kChunkPrefix - segment->region.Base()), kSegmentGranularity);
  if (segment->committed <= keep + kTrimThreshold) return;
  if (segment->region.Decommit(keep, segment->committed - keep)) segment->committed = keep;
}

void RegionHeap::ReleaseUnusedSegments() {
  freesSinceReleaseCheck_ = 0;
  Segment* before = segments_;  // the first region holds the heap and is never released
  while (Segment* segment = before->next) {
    std::byte* first = segment->chunks;
    const bool unused =
        segment != topSegment_ &&
        (first == segment->fence || (!(Head(first) & kInUse) && first + SizeOf(first) == segment->fence));
    if (!unused) {
      before = segment;
      continue;
    }
    if (first != segment->fence) UnlinkFree(first);
    before->next = segment->next;
    auto doomed = std::move(segment->region);
  }
}

RegionHeapInfo RegionHeap::GetInfo() const {
  RegionHeapInfo info;
  for (const Segment* segment = segments_; segment; segment = segment->next)
    info.footprint += segment->region.Size();
  info.footprint += ownMappingBytes_;
  info.freeBytes = binnedBytes_ + topSize_;
  info.usedBytes = info.footprint - info.freeBytes;
  return info;
}

std::size_t RegionHeap::OccupiedSizeOf(const void* block) const { return SizeOf(ChunkOf(block)); }

bool RegionHeap::HasOwnMapping(const void* block) const { return (Head(ChunkOf(block)) & kOwnMapped) != 0; }

std::size_t RegionHeap::SegmentCount() const {
  std::size_t count = 0;
  for (const Segment* segment = segments_; segment; segment = segment->next) ++count;
  return count;
}

std::size_t RegionHeap::OwnMappingCount() const {
  std::size_t count = 0;
  for (const OwnMapping* mapping = ownMappings_; mapping; mapping = mapping->next) ++count;
  return count;
}

std::size_t RegionHeap::CommittedBytes() const {
  std::size_t total = ownMappingBytes_;
  for (const Segment* segment = segments_; segment; segment = segment->next) total += segment->committed;
  return total;
}

const RegionHeap::Segment* RegionHeap::SegmentAt(std::size_t index) const {
  const Segment* segment = segments_;
  while (segment && index--) segment = segment->next;
  return segment;
}

const std::byte* RegionHeap::SegmentBegin(std::size_t index) const {
  const Segment* segment = SegmentAt(index);
  return segment ? segment->region.Base() : nullptr;
}

const std::byte* RegionHeap::SegmentEnd(std::size_t index) const {
  const Segment* segment = SegmentAt(index);
  return segment ? segment->region.Base() + segment->region.Size() : nullptr;
}

bool RegionHeap::Verify() const {
  std::size_t freeInChunks = 0;
  for (const Segment* segment = segments_; segment; segment = segment->next) {
    std::byte* end = segment == topSegment_ ? top_ : segment->fence;
    bool prevFree = false;
    std::byte* chunk = segment->chunks;
    while (chunk != end) {
      const std::size_t size = SizeOf(chunk);
      const bool inUse = Head(chunk) & kInUse;
      if (size < kMinChunk || size % kAlignment != 0 || chunk + size > end) return false;
      if (((Head(chunk) & kPrevInUse) != 0) == prevFree) return false;
      if (!inUse) {
        if (prevFree || PrevFoot(chunk + size) != size) return false;
        freeInChunks += size;
      }
      prevFree = !inUse;
      chunk += size;
    }
    if (segment == topSegment_) {
      if (prevFree || top_ + topSize_ != segment->Limit()) return false;
    } else if (((Head(end) & kPrevInUse) != 0) == prevFree || SizeOf(end) != 0) {
      return false;
    }
  }
  std::size_t freeInBins = 0;
  for (std::size_t index = 0; index < kBinCount; ++index) {
    std::byte* prev = nullptr;
    for (std::byte* node = bins_[index]; node; prev = node, node = Links(node).next) {
      const std::size_t size = SizeOf(node);
      if (BinIndex(size) != index || Links(node).prev != prev || (Head(node) & kInUse)) return false;
      if (prev && SizeOf(prev) > size) return false;
      freeInBins += size;
    }
    if (((binMap_[index / 64] >> (index % 64)) & 1) != (bins_[index] != nullptr)) return false;
  }
  return freeInBins == binnedBytes_ && freeInChunks == binnedBytes_;
}

}  // namespace Brel
