#include "net/transport/fragments.h"

#include <algorithm>
#include <cstring>

namespace Brel::Net {

std::uint8_t FragmentCount(std::size_t total) {
  return total == 0 ? 1 : static_cast<std::uint8_t>((total + kFragmentChunkSize - 1) / kFragmentChunkSize);
}

FragmentHeader FragmentAt(std::size_t total, std::uint8_t index) {
  const std::size_t offset = std::size_t{index} * kFragmentChunkSize;
  FragmentHeader fragment;
  fragment.offset = static_cast<std::uint16_t>(offset);
  fragment.end = static_cast<std::uint16_t>(std::min(offset + kFragmentChunkSize, total));
  fragment.total = static_cast<std::uint16_t>(total);
  fragment.index = index;
  fragment.count = FragmentCount(total);
  return fragment;
}

bool IsWellFormed(const FragmentHeader& fragment) {
  return fragment.index < fragment.count && fragment.count == FragmentCount(fragment.total) &&
         fragment == FragmentAt(fragment.total, fragment.index);
}

FragmentAssembler::Result FragmentAssembler::Add(const FragmentHeader& fragment,
                                                 std::span<const std::uint8_t> chunk) {
  if (!IsWellFormed(fragment) || chunk.size() != std::size_t{fragment.end} - fragment.offset)
    return Result::kDropped;
  if (!Started()) {
    // A fresh, zeroed buffer: nothing of an earlier block may show through.
    data_.assign(fragment.total, 0);
    count_ = fragment.count;
    mask_.assign((count_ + 31) / 32, 0);
    if (const unsigned used = count_ % 32) mask_.back() = ~0u << used;
  } else if (fragment.total != data_.size() || fragment.count != count_) {
    return Result::kDropped;
  }
  mask_[fragment.index / 32] |= 1u << (fragment.index % 32);
  if (!chunk.empty()) std::memcpy(data_.data() + fragment.offset, chunk.data(), chunk.size());
  return Complete() ? Result::kComplete : Result::kAdded;
}

void FragmentAssembler::Reset() {
  data_.clear();
  mask_.clear();
  count_ = 0;
}

bool FragmentAssembler::Complete() const {
  return Started() && std::all_of(mask_.begin(), mask_.end(), [](std::uint32_t word) { return word == ~0u; });
}

}  // namespace Brel::Net
