// Tables peers send: u32 image length, then a zlib stream, merged into a fresh table.
#include "fuzz_support.h"
#include "net/tables/peer_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HSQUIRRELVM vm = vemra::fuzz::Machine();
  const HSQOBJECT target = vemra::fuzz::NewContainer(vm);
  Torvan::UnpackPeerTable(vm, target, data, static_cast<std::uint32_t>(size));
  return 0;
}
