// Effect definition files: the input is parsed as a definition and, when it loads, every block's
// common fields and emitter part are read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (Ov::RegisterEffectKinds(), true);
  (void)registered;
  Ov::cEftResChain chain;
  if (!chain.load(data, size)) return 0;
  volatile std::uint32_t sum = chain.header->elementCount;
  for (const Ov::cEftParam* block : chain.params) {
    const Ov::cEftKindInfo* kind = Ov::EffectKind(block->kind);
    sum = sum + block->flags + block->slots[2].rows + block->field<std::uint8_t>(kind->blockSize - 1);
    if (kind->emitter) sum = sum + Ov::EmitPart(*block).intervalMin;
  }
  for (std::string_view name : chain.textureNames) sum = sum + name.size();
  return 0;
}
