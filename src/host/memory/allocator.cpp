#include "host/memory/allocator.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/memory/red_zones.h"
#include "platform/services/debug_output.h"

namespace Brel {

namespace {
struct ArenaSetting {
  const char* name;
  std::uint32_t size;
};
constexpr ArenaSetting kArenaSettings[Allocator::kArenaCount] = {{"system", 0x8000000}, {"stl", 0x2000000}};

std::string FormatInfoLine(Allocator& arena) {
  RegionHeapInfo info;
  if (arena.heap) {
    std::lock_guard lock(arena.mutex);
    info = arena.heap->GetInfo();
  }
  char line[1024];
  // The total is what the heap holds (its region, with the bookkeeping rounded up to whole pages, and any
  // growth), so total = free + use; the configured size alone left "free" above "total".
  std::snprintf(line, sizeof line, "Allocator::Info[%s] total %ld / free %ld / use %ld\n", arena.name,
                static_cast<long>(info.footprint), static_cast<long>(info.freeBytes),
                static_cast<long>(info.usedBytes));
  return line;
}

void PrintInfo(Allocator* arenas) {
  for (int index = 0; index < Allocator::kArenaCount; ++index) {
    const std::string line = FormatInfoLine(arenas[index]);
    std::printf("%s", line.c_str());
    vemra::platform::WriteDebugOutput(line);
  }
  std::fflush(stdout);
}

struct ArenaTable {
  Allocator arenas[Allocator::kArenaCount];

  ArenaTable() {
    for (int index = 0; index < Allocator::kArenaCount; ++index) {
      Allocator& arena = arenas[index];
      std::snprintf(arena.name, sizeof arena.name, "%s", kArenaSettings[index].name);
      arena.size = kArenaSettings[index].size;
      arena.heap = RegionHeap::Create(arena.size);
      if (!arena.heap) {
        vemra::platform::WriteDebugOutput(std::string("Allocator: the \"") + arena.name +
                                          "\" arena could not be reserved\n");
      }
    }
    PrintInfo(arenas);
  }
};

bool IsArenaIndex(int index) {
  if (index >= 0 && index < Allocator::kArenaCount) return true;
  vemra::platform::WriteDebugOutput("Allocator: no arena " + std::to_string(index) + "\n");
  return false;
}

ArenaTable& Table() {
  // Constructed in place and never destroyed (see the header).
  alignas(ArenaTable) static std::byte storage[sizeof(ArenaTable)];
  static ArenaTable* const table = [] {
    auto* created = new (storage) ArenaTable();
    std::atexit([] { PrintInfo(Table().arenas); });
    return created;
  }();
  return *table;
}

// Creates the arenas during static initialisation, before main, whenever this library is linked in.
[[maybe_unused]] const bool kArenasCreatedAtStart = (Table(), true);
}  // namespace

Allocator& Allocator::Arena(int index) { return Table().arenas[index]; }

bool Allocator::Ready() {
  for (Allocator& arena : Table().arenas)
    if (!arena.heap) return false;
  return true;
}

namespace {
// With red zones a block sits `lead` bytes into the heap's block, after its own record of the layout;
// the lead keeps the block's alignment and is at least a red zone wide.
struct RedZoneLayout {
  std::size_t lead;
  std::size_t bytes;
};

RedZoneLayout ReadLayout(const void* block) {
  const auto* record = static_cast<const std::byte*>(block) - sizeof(RedZoneLayout);
  RedZones::Unpoison(record, sizeof(RedZoneLayout));
  RedZoneLayout layout;
  std::memcpy(&layout, record, sizeof layout);
  RedZones::Poison(record, sizeof(RedZoneLayout));
  return layout;
}

void* AllocWithRedZones(RegionHeap& heap, std::size_t bytes, std::size_t alignment) {
  static_assert(RedZones::kSize >= sizeof(RedZoneLayout) + 16);
  if (bytes > RegionHeap::kLargestRequest) return nullptr;
  const std::size_t lead = std::max(std::bit_ceil(std::max<std::size_t>(alignment, 1)), RedZones::kSize);
  const std::size_t total = lead + bytes + RedZones::kSize;
  auto* base = static_cast<std::byte*>(lead > RegionHeap::kAlignment ? heap.Memalign(lead, total)
                                                                     : heap.Malloc(total));
  if (!base) return nullptr;
  std::byte* block = base + lead;
  const RedZoneLayout layout{lead, bytes};
  std::memcpy(block - sizeof layout, &layout, sizeof layout);
  RedZones::Poison(base, lead);
  RedZones::Poison(block + bytes, RedZones::kSize);
  return block;
}

void FreeWithRedZones(RegionHeap& heap, void* block) {
  const RedZoneLayout layout = ReadLayout(block);
  std::byte* base = static_cast<std::byte*>(block) - layout.lead;
  RedZones::Unpoison(base, layout.lead + layout.bytes + RedZones::kSize);
  heap.Free(base);
}
}  // namespace

void* Allocator::Alloc(int index, std::size_t bytes, std::size_t alignment) {
  if (!IsArenaIndex(index)) return nullptr;
  Allocator& arena = Arena(index);
  if (!arena.heap) return nullptr;
  std::lock_guard lock(arena.mutex);
  if constexpr (RedZones::kEnabled) return AllocWithRedZones(*arena.heap, bytes, alignment);
  return alignment > RegionHeap::kAlignment ? arena.heap->Memalign(alignment, bytes)
                                            : arena.heap->Malloc(bytes);
}

void Allocator::Free(void* block, int index) {
  if (!block || !IsArenaIndex(index)) return;
  Allocator& arena = Arena(index);
  if (!arena.heap) return;
  std::lock_guard lock(arena.mutex);
  if constexpr (RedZones::kEnabled) return FreeWithRedZones(*arena.heap, block);
  arena.heap->Free(block);
}

void* Allocator::HeapBlockOf(void* block) {
  if constexpr (RedZones::kEnabled) return static_cast<std::byte*>(block) - ReadLayout(block).lead;
  return block;
}

void Allocator::Info() { PrintInfo(Table().arenas); }

std::string Allocator::InfoLine(int index) { return FormatInfoLine(Arena(index)); }

}  // namespace Brel
