#pragma once

// Where an effect singleton's tasks and groups live. A frame's update and draws pass over every task and
// its group, about 1.6 MB for a thousand elements. From the heap they lie among the small allocations
// made with them (a group's task list, hooks), each starting anywhere in a line; the arena packs them
// in the order they are made, on whole lines, in blocks of 2 MiB, which took the update pass to 0.66-0.83x
// its time in the geometry benchmark. Each block asks to be one huge page: the passes meet the objects
// cold every frame, and on 4 KB pages nearly every group costs a page walk (bench/README.md, the
// geometry section).
//
// Every object sits 64-byte aligned in a slot of whole lines, behind one line of its own: the line's
// last eight bytes name the arena (null for an object taken from the heap, when no effect singleton
// lives, the object is larger than a slot or no block could be had), so that freeing needs nothing from
// the object, whichever thread frees it. Freed slots go on a list by size and are reused.
//
// The owner (the effect singleton) holds one reference and every live object another: the scheduler
// may delete tasks after the singleton is gone, and the blocks go with the last of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace Ov {

class cEftArena {
 public:
  // A new arena, held by its caller until release.
  static cEftArena* Make() { return new cEftArena; }
  // Memory for an object of `bytes` bytes, aligned to 64, from `arena` or (null) the heap; throws
  // std::bad_alloc when neither has it.
  static void* Allocate(cEftArena* arena, std::size_t bytes);
  // Gives back what Allocate returned, to the arena or the heap it came from; from any thread.
  static void Free(void* object);
  // The owner lets go: the arena goes now, or with the last object freed.
  void release();

  // Whether `object` lies in one of the arena's blocks (for tests).
  bool holds(const void* object) const;

  static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;
  static constexpr std::size_t kLine = 64;
  // Objects above this many bytes come from the heap.
  static constexpr std::size_t kMaxObject = 8192;

 private:
  cEftArena() = default;
  ~cEftArena();
  void* take(std::size_t slotBytes);
  void give(void* slot, std::size_t slotBytes);

  mutable std::mutex mutex_;
  bool owned_ = true;
  bool noBlocks_ = false;  // a block could not be had: objects come from the heap from then on
  std::size_t live_ = 0;   // objects not yet freed
  std::byte* cursor_ = nullptr;
  std::byte* end_ = nullptr;
  std::vector<void*> blocks_;
  // Freed slots by size in lines (the header line included), linked through their first bytes.
  std::array<void*, kMaxObject / kLine + 2> free_ = {};
};

// A base that gives a class the live effect singleton's arena for `new` and `delete` (the heap when
// none lives). Empty, so the class's layout stays as it was.
struct cEftArenaObject {
  static void* operator new(std::size_t bytes);
  static void* operator new(std::size_t bytes, std::align_val_t align);
  static void operator delete(void* object) noexcept;
  static void operator delete(void* object, std::align_val_t align) noexcept;
};

}  // namespace Ov
