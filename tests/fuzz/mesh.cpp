// Mesh and material files: the input is read as a mesh (without a GPU device no buffer is made, the
// reading is the same) and as a material.
#include "fuzz_support.h"
#include "host/memory/stack_allocator.h"
#include "render/mesh/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool scratch = Brel::StackAllocator::Initialize(1 << 22);
  (void)scratch;
  vemra::fuzz::EnterScratchFolder();
  vemra::fuzz::WriteInput(data, size);
  const auto mesh = Brel::Mesh::Create(vemra::fuzz::kInputName);
  Brel::Material material;
  material.Load(vemra::fuzz::kInputName);
  return 0;
}
