// JSON files into script tables.
#include "fuzz_support.h"
#include "host/data_files/json_files.h"
#include "host/memory/stack_allocator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool scratch = Brel::StackAllocator::Initialize(1 << 20);
  (void)scratch;
  vemra::fuzz::EnterScratchFolder();
  vemra::fuzz::WriteInput(data, size);
  HSQUIRRELVM vm = vemra::fuzz::Machine();
  Torvan::LoadJSONtoTable(vm, vemra::fuzz::kInputName, vemra::fuzz::NewContainer(vm));
  return 0;
}
