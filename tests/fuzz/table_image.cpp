// Table images, in memory (the byte buffer) and as table files (a size word and a zlib stream). The
// first byte picks the form and whether the target is a table or an array.
#include "fuzz_support.h"
#include "host/data_files/table_files.h"
#include "host/data_files/table_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vemra::fuzz::EnterScratchFolder();
  HSQUIRRELVM vm = vemra::fuzz::Machine();
  const HSQOBJECT target = vemra::fuzz::NewContainer(vm, (data[0] & 2) != 0);
  if ((data[0] & 1) == 0) {
    Torvan::ByteBuffer in(data + 1, size - 1);
    Torvan::ReadTableImage(in, vm, target);
  } else {
    vemra::fuzz::WriteInput(data + 1, size - 1);
    Torvan::LoadTable(vm, vemra::fuzz::kInputName, target);
  }
  return 0;
}
