#include "net/tables/peer_table.h"

#include "host/data_files/table_packing.h"
#include "host/files/byte_order.h"

namespace Torvan {

bool UnpackPeerTable(HSQUIRRELVM vm, const HSQOBJECT& table, const void* bytes, std::uint32_t size) {
  constexpr std::uint32_t kLengthBytes = 4;
  if (bytes == nullptr || size <= kLengthBytes || table._type != OT_TABLE) return false;
  const auto* message = static_cast<const std::uint8_t*>(bytes);
  const std::uint32_t imageLength = Brel::LoadU32(message);
  const std::uint32_t stream = size - kLengthBytes;
  // In 64 bits: a stream near 4 GiB must not wrap the bound.
  const std::uint64_t inflatable = std::uint64_t{stream} * kMostDeflateRatio + kDeflateFramingBytes;
  if (imageLength > kMaxPeerTableImageBytes || imageLength > inflatable) return false;
  return InflateTableImage(vm, table, message + kLengthBytes, stream, imageLength);
}

}  // namespace Torvan
