#pragma once

// A per-frame pool of dynamic GPU buffers: allocations are handed out in 16-byte steps from the current
// buffer and a larger buffer is chained in when one does not fit; the per-frame reset merges a chain
// into one buffer of the sum, so a pool grows to a frame's largest need and then stays one buffer.

#include "effects/runtime/gpu/buffers.h"

#include <cstdint>

namespace Ov {

class cTempBufferPool {
 public:
  // No valid element needs a tenth of this; a larger single request is refused, so that a corrupt
  // count cannot grow the pool without bound.
  static constexpr std::uint64_t kMaxRequest = 16u << 20;

  struct Allocation {
    Halvex::CTemporaryBuffer* buffer = nullptr;  // null: refused
    std::uint32_t offset = 0;
    std::uint32_t size = 0;  // rounded up to 16
  };

  // The first buffer holds `granularity` bytes.
  cTempBufferPool(std::uint32_t bindKind, std::uint32_t granularity);
  ~cTempBufferPool();
  cTempBufferPool(const cTempBufferPool&) = delete;
  cTempBufferPool& operator=(const cTempBufferPool&) = delete;

  // `size` bytes starting at a multiple of 16 and of `unit` (a vertex stride: the allocations of one
  // stride then share a binding of the buffer). With `units`, answers there the start over `unit` (1 or
  // more), the first vertex for a binding at the buffer's start.
  Allocation allocate(std::uint64_t size, std::uint32_t unit = 16, std::uint32_t* units = nullptr) {
    // Every draw allocates, most with the last one's stride and room left: that case stays inline.
    if (unit == lastUnit_ && stepReciprocal_ != 0 && current != nullptr && size <= kMaxRequest) {
      const auto need = std::uint32_t((size + 15) & ~std::uint64_t(15));
      const std::uint64_t steps = stepsReaching(cursor);
      const std::uint64_t start = steps * lastStep_;
      if (start + need <= current->capacity) {
        if (units != nullptr) *units = std::uint32_t(steps * unitsPerStep_);
        cursor = std::uint32_t(start + need);
        return {current, std::uint32_t(start), need};
      }
    }
    return allocateAnew(size, unit, units);
  }
  // Maps an allocation's buffer, with discard when the allocation starts it, else no-overwrite; null
  // when the buffer cannot be mapped.
  std::uint8_t* map(const Allocation& allocation);
  // Unmaps the current buffer, naming the bytes of the last mapped allocation as written.
  void unmap();
  // The writer is done with the mapped allocation: the unmap waits for the next draw (unmapAndDraw),
  // map, unmap or reset, so that a backend may send the bytes and the draw together.
  void finish() { finished_ = mapped_ != nullptr; }
  // After finish(): unmaps and makes the draw in one call, and returns true; else false, doing nothing.
  bool unmapAndDraw(const vemra::gpu::DrawCall& draw) {
    if (!finished_) return false;
    Brel::D3D11Graphics::GetContext().UnmapStreamAndDraw(*mapped_->gpuBuffer(), written_, draw);
    mapped_ = nullptr;
    finished_ = false;
    return true;
  }
  // Frees the chain; the pool holds nothing until the next allocation fails.
  void release();

  // Buffers in the chain, for tests and statistics.
  std::uint32_t bufferCount() const;

  // offset / unit, with offset % unit in `rest`: by a multiply when `unit` is the last allocation's (a
  // draw binds its vertices by the stride it allocated with), else by dividing.
  std::uint32_t unitsIn(std::uint32_t offset, std::uint32_t unit, std::uint32_t& rest) const {
    if (unit != lastUnit_ || unitReciprocal_ == 0) {
      rest = offset % unit;
      return offset / unit;
    }
    const std::uint32_t units = DivideBy(offset, unitReciprocal_);
    rest = offset - units * unit;
    return units;
  }

  std::uint32_t bindKind;
  std::uint32_t granularity;
  Halvex::CTemporaryBuffer* first = nullptr;
  Halvex::CTemporaryBuffer* current = nullptr;
  std::uint32_t cursor = 0;
  // Counts resets and releases: an allocation stays valid, with its bytes, while this stays the same.
  std::uint32_t resets = 0;

 private:
  // allocate's other cases: a new stride, a chained buffer, a refused size.
  Allocation allocateAnew(std::uint64_t size, std::uint32_t unit, std::uint32_t* units);
  // The steps of the last stride from the buffer's start to the first at or past `at`, by the step's
  // reciprocal (which must not be 0).
  std::uint64_t stepsReaching(std::uint32_t at) const {
    const std::uint64_t steps = DivideBy(at, stepReciprocal_);
    return at != steps * lastStep_ ? steps + 1 : steps;
  }

  Halvex::CTemporaryBuffer* mapped_ = nullptr;
  bool finished_ = false;
  vemra::gpu::ByteRange written_;
  std::uint32_t lastUnit_ = 16;  // the stride of the last allocation and its step
  std::uint64_t lastStep_ = 16;
  // floor(a / d) for a 32-bit a, from d's reciprocal (Reciprocal in the source).
  static std::uint32_t DivideBy(std::uint32_t a, std::uint64_t reciprocal) {
    return std::uint32_t((static_cast<unsigned __int128>(reciprocal) * a) >> 64);
  }

  // Their reciprocals for dividing 32-bit values (see Reciprocal in the source); 0: divide.
  std::uint64_t unitReciprocal_;
  std::uint64_t stepReciprocal_;
  std::uint32_t unitsPerStep_ = 1;  // lastStep_ / lastUnit_ (0 for unit 0)
};

// The per-frame reset: a chain of several buffers becomes one buffer of their summed capacity
// (rounded up to the granularity); the cursor returns to the start of the first buffer.
void ResetTempPool(cTempBufferPool& pool);

}  // namespace Ov
