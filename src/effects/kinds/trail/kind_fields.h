#pragma once

// A kind's own fields past the common header (and the emitter part) of its block, read out as one
// record. Loaded blocks carry them as plain bytes, so a task copies them once when it is made, and a
// count check copies them out, clamps and writes them back.

#include <cstring>
#include <type_traits>

#include "effects/kinds/definition/eft_param.h"

namespace Ov {

template <class Fields>
Fields ReadKindFields(const cEftParam& block) {
  static_assert(std::is_trivially_copyable_v<Fields>);
  Fields fields;
  std::memcpy(&fields, reinterpret_cast<const std::uint8_t*>(&block) + Fields::kOffset, sizeof fields);
  return fields;
}

template <class Fields>
void WriteKindFields(cEftParam& block, const Fields& fields) {
  std::memcpy(reinterpret_cast<std::uint8_t*>(&block) + Fields::kOffset, &fields, sizeof fields);
}

// A float that eases from `from` to `to` over a life: 12 bytes of a block.
struct cEftScalarTrack {
  float from;
  float to;
  std::uint8_t curve;
  std::uint8_t shape;
  std::uint8_t reserved[2];
};
static_assert(sizeof(cEftScalarTrack) == 12);

}  // namespace Ov
