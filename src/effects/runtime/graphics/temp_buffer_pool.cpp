#include "effects/runtime/graphics/temp_buffer_pool.h"

#include <algorithm>
#include <numeric>

namespace Ov {

namespace Gfx = Brel::D3D11Graphics;

namespace {

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

// The rounded-up 2^64 / d for 2 <= d < 2^32, 0 for other d: floor(a / d) for every 32-bit a is then the
// high half of it times a (DivideBy). Every draw rounds its start up to its stride and finds its first
// vertex, two divisions of tens of cycles each otherwise.
std::uint64_t Reciprocal(std::uint64_t d) {
  return d >= 2 && d <= 0xFFFFFFFFu ? ~std::uint64_t(0) / d + 1 : 0;
}

void FreeChain(Halvex::CTemporaryBuffer* link) {
  while (link != nullptr) {
    Halvex::CTemporaryBuffer* next = link->next;
    delete link;
    link = next;
  }
}

}  // namespace

cTempBufferPool::cTempBufferPool(std::uint32_t kind, std::uint32_t step)
    : bindKind(kind), granularity(step), unitReciprocal_(Reciprocal(16)), stepReciprocal_(Reciprocal(16)) {
  first = current = new Halvex::CTemporaryBuffer(kind, step);
}

cTempBufferPool::~cTempBufferPool() { release(); }

cTempBufferPool::Allocation cTempBufferPool::allocateAnew(std::uint64_t size, std::uint32_t unit,
                                                          std::uint32_t* units) {
  if (size > kMaxRequest) return {};
  const auto need = std::uint32_t(RoundUp(size, 16));
  // Draws ask with a handful of strides in turn: the last one's step is kept rather than worked out again.
  if (unit != lastUnit_) {
    lastUnit_ = unit;
    lastStep_ = unit == 0 ? 16 : std::lcm(std::uint64_t(16), std::uint64_t(unit));
    unitReciprocal_ = Reciprocal(unit);
    stepReciprocal_ = Reciprocal(lastStep_);
    unitsPerStep_ = unit == 0 ? 0 : std::uint32_t(lastStep_ / unit);
  }
  const std::uint64_t step = lastStep_;
  std::uint64_t start;
  std::uint64_t steps;  // start / step
  if (stepReciprocal_ != 0) {
    steps = stepsReaching(cursor);
    start = steps * step;
  } else {
    start = RoundUp(cursor, step);
    steps = start / step;
  }
  if (current == nullptr || start + need > current->capacity) {
    auto* added = new Halvex::CTemporaryBuffer(
        bindKind, std::uint32_t(RoundUp(std::max(size, std::uint64_t(1)), granularity)));
    if (current != nullptr) {
      added->next = current->next;
      current->next = added;
    } else {
      first = added;
    }
    current = added;
    cursor = 0;
    steps = 0;
  } else {
    cursor = std::uint32_t(start);
  }
  if (units != nullptr) *units = std::uint32_t(steps * unitsPerStep_);
  Allocation allocation{current, cursor, need};
  cursor += need;
  return allocation;
}

std::uint8_t* cTempBufferPool::map(const Allocation& allocation) {
  unmap();
  vemra::gpu::Buffer* buffer = allocation.buffer ? allocation.buffer->gpuBuffer() : nullptr;
  if (buffer == nullptr) return nullptr;
  const auto type =
      allocation.offset == 0 ? vemra::gpu::MapType::WriteDiscard : vemra::gpu::MapType::WriteNoOverwrite;
  auto* data = static_cast<std::uint8_t*>(Gfx::GetContext().Map(*buffer, type).data);
  if (data == nullptr) return nullptr;
  mapped_ = allocation.buffer;
  written_ = {allocation.offset, allocation.size};
  return data + allocation.offset;
}

void cTempBufferPool::unmap() {
  if (mapped_ == nullptr) return;
  // Allocations only move forward until the next discard, so the written bytes stay untouched.
  Gfx::GetContext().UnmapStream(*mapped_->gpuBuffer(), written_);
  mapped_ = nullptr;
  finished_ = false;
}

void cTempBufferPool::release() {
  unmap();
  FreeChain(first);
  first = current = nullptr;
  cursor = 0;
  ++resets;
}

std::uint32_t cTempBufferPool::bufferCount() const {
  std::uint32_t count = 0;
  for (const Halvex::CTemporaryBuffer* link = first; link != nullptr; link = link->next) ++count;
  return count;
}

void ResetTempPool(cTempBufferPool& pool) {
  pool.unmap();
  if (pool.first != nullptr && pool.first->next != nullptr) {
    std::uint64_t total = 0;
    for (const Halvex::CTemporaryBuffer* link = pool.first; link != nullptr; link = link->next)
      total += link->capacity;
    FreeChain(pool.first);
    // Many refused-size frames could sum past 32 bits; such a pool stays at the largest size it can name.
    const std::uint64_t merged = std::min(RoundUp(total, pool.granularity),
                                          std::uint64_t(0xFFFFFFFFu) / pool.granularity * pool.granularity);
    pool.first = new Halvex::CTemporaryBuffer(pool.bindKind, std::uint32_t(merged));
  }
  pool.current = pool.first;
  pool.cursor = 0;
  ++pool.resets;
}

}  // namespace Ov
