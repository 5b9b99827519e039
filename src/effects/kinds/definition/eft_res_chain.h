#pragma once

// One loaded effect definition ("eft$"): its header, one parameter block per element in file order and
// the texture names. It is read only once loaded; tasks of every request of the effect point into its
// blocks, so it must outlive them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "effects/kinds/definition/eft_param.h"
#include "effects/runtime/core/object.h"

namespace Ov {

class cEftResChain : public Object {
 public:
  cEftResChain() = default;
  ~cEftResChain() override;

  // Parses a whole file image of `size` bytes (copied; the image is not kept). Each element becomes a
  // block of its kind, default-filled past the bytes the element carries, and its counts are checked.
  // False, with the definition left empty, when the image breaks the format: not "eft$", an element of
  // size 0, of a kind outside 1 to 12 or larger than its kind's block or the bytes left, a name without
  // its NUL, or an image cut short. Needs RegisterEffectKinds.
  bool load(const std::uint8_t* image, std::size_t size);

  // All of it lives in one allocation the definition owns: a definition is loaded in one step.
  const cEftHeader* header = nullptr;
  std::span<cEftParam* const> params;
  std::span<const std::string_view> textureNames;

 private:
  void clear();

  std::unique_ptr<std::byte[]> storage_;  // header, blocks, block pointers, names
};

}  // namespace Ov
