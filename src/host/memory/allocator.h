#pragma once
// The engine's two memory arenas: "system" (128 MB) for loader buffers and the scratch blocks, "stl"
// (32 MB) for the blocks of the object pools. Each is a RegionHeap under its own mutex; the sizes are
// initial capacities, since a heap adds segments when its region is full.
//
// The arenas are created on first use, which static initialisation of this library forces before
// main, and report themselves at once ("Allocator::Info" lines). They are never destroyed: the report is
// repeated at exit, and their memory goes with the process, so objects released by late static
// destructors still free into a live heap.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "host/memory/region_heap.h"

namespace Brel {

struct Allocator {
  enum ArenaIndex : int { kSystem = 0, kStl = 1 };
  static constexpr int kArenaCount = 2;

  char name[64] = {};
  std::uint32_t size = 0;      // configured capacity
  RegionHeap* heap = nullptr;  // null when the region could not be reserved
  std::mutex mutex;            // held for every use of `heap`, also by modules that call it directly

  // The arena record; creates both arenas on the first call. `index` must be kSystem or kStl.
  static Allocator& Arena(int index);
  // True when both arenas obtained their region; start-up refuses to go on otherwise.
  static bool Ready();

  // Null when the heap cannot serve the request, the arena has no heap or the index names no arena.
  static void* Alloc(int arena, std::size_t bytes, std::size_t alignment = RegionHeap::kAlignment);
  // Null is ignored, and so is an index that names no arena. `block` must come from that arena.
  static void Free(void* block, int arena);

  // The heap's own block behind `block`: the same pointer, except in AddressSanitizer builds, where each
  // block is wrapped in unreadable red zones so that overruns between arena blocks are reported.
  static void* HeapBlockOf(void* block);

  // Prints one line per arena to standard output and to the debug output.
  static void Info();
  // "Allocator::Info[<name>] total <held bytes> / free <free bytes> / use <used bytes>\n": the held
  // bytes are the heap's whole address space (at least the configured size), free + use = total; an
  // arena without a heap reports zeros.
  static std::string InfoLine(int arena);
};

}  // namespace Brel

using Brel::Allocator;
