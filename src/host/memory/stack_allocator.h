#pragma once
// Brel::StackAllocator: a mark-and-release allocator for buffers a loader needs during one operation.
// Its single block comes from the "system" arena at start-up. Push saves the cursor as a mark and
// advances it by the size rounded up to 32 bytes; Pop restores the last mark. Every Push, including one
// that failed, is matched by one Pop on the same thread, in reverse order.
//
// Game thread and job thread both load: the thread that pushes the first outstanding mark owns the
// allocator until its last mark is popped, and a Push from another thread waits for that. A thread must
// therefore not wait for another thread's loads while it holds marks.
//
// A request that does not fit fails: Push returns null (still leaving a mark for its Pop) and writes one
// line to the debug output. A Pop without a mark of the calling thread changes nothing and reports too.
#include <cstddef>
#include <vector>

namespace Brel {

class StackAllocator {
 public:
  static constexpr std::size_t kDefaultSize = 0x1000000;  // 16 MB
  static constexpr std::size_t kGranularity = 32;

  // Takes a block of `size` bytes from the "system" arena (returning any earlier block first).
  static bool Initialize(std::size_t size);
  // Returns the block to the "system" arena; marks are dropped.
  static void Finalize();

  static void* Push(std::size_t size);
  static void Pop();
  // Drops the calling thread's marks; the cursor stays where it is.
  static void ClearMarks();
  // The calling thread's view: the saved cursors, oldest first (empty for a thread without marks).
  static std::vector<std::byte*> GetMarks();

  static std::byte* Base();
  static std::byte* Cursor();
};

}  // namespace Brel
