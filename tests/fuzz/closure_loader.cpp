// Compiled-closure streams into the loader and verifier.
#include <cstring>

#include "fuzz_support.h"

namespace {

struct Cursor {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
};

SQInteger ReadInput(SQUserPointer up, SQUserPointer destination, SQInteger count) {
  auto* cursor = static_cast<Cursor*>(up);
  if (count < 0 || cursor->size - cursor->position < static_cast<std::size_t>(count)) return -1;
  std::memcpy(destination, cursor->data + cursor->position, static_cast<std::size_t>(count));
  cursor->position += static_cast<std::size_t>(count);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HSQUIRRELVM vm = vemra::fuzz::Machine();
  Cursor cursor{data, size};
  sq_readclosure(vm, ReadInput, &cursor);
  return 0;
}
