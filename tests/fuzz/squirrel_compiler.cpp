// Script text into the Squirrel compiler (and the verifier it ends with).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HSQUIRRELVM vm = vemra::fuzz::Machine();
  sq_compilebuffer(vm, reinterpret_cast<const SQChar*>(data), static_cast<SQInteger>(size), "fuzz", SQFalse);
  return 0;
}
