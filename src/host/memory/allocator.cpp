#include "host/memory/allocator.h"

#include <cstdio>
#include <cstdlib>
#include <new>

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

void* Allocator::Alloc(int index, std::size_t bytes, std::size_t alignment) {
  if (!IsArenaIndex(index)) return nullptr;
  Allocator& arena = Arena(index);
  if (!arena.heap) return nullptr;
  std::lock_guard lock(arena.mutex);
  return alignment > RegionHeap::kAlignment ? arena.heap->Memalign(alignment, bytes)
                                            : arena.heap->Malloc(bytes);
}

void Allocator::Free(void* block, int index) {
  if (!block || !IsArenaIndex(index)) return;
  Allocator& arena = Arena(index);
  if (!arena.heap) return;
  std::lock_guard lock(arena.mutex);
  arena.heap->Free(block);
}

void Allocator::Info() { PrintInfo(Table().arenas); }

std::string Allocator::InfoLine(int index) { return FormatInfoLine(Arena(index)); }

}  // namespace Brel
