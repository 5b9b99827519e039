#include "host/data_files/table_packing.h"

#include <zlib.h>

#include <cstring>

#include "host/data_files/byte_buffer.h"
#include "host/data_files/table_image.h"
#include "host/files/zlib_buffer.h"

namespace Torvan {

std::optional<CompressedTableImage> CompressTableImage(HSQUIRRELVM vm, const HSQOBJECT& container) {
  ByteBuffer image(4096);
  if (!WriteTableImage(image, vm, container)) return std::nullopt;
  CompressedTableImage result;
  result.imageLength = static_cast<std::uint32_t>(image.GetPosition());
  // Room for zlib's worst case, so an image that does not shrink still fits.
  result.stream.resize(compressBound(result.imageLength));
  const std::uint32_t packed = Brel::ZCompress(image.Bytes().data(), result.imageLength, result.stream.data(),
                                               static_cast<std::uint32_t>(result.stream.size()));
  if (packed == 0) return std::nullopt;
  result.stream.resize(packed);
  return result;
}

bool InflateTableImage(HSQUIRRELVM vm, const HSQOBJECT& container, const void* stream,
                       std::uint32_t streamSize, std::uint32_t imageLength) {
  if (imageLength == 0 || imageLength > kMaxTableImageSize) return false;
  ByteBuffer image(imageLength);
  if (Brel::ZUncompress(stream, streamSize, image.Bytes().data(), imageLength) != imageLength) return false;
  return ReadTableImage(image, vm, container);
}

std::uint32_t PackTableToBuffer(HSQUIRRELVM vm, const HSQOBJECT& table, void* out, std::uint32_t capacity) {
  if (table._type != OT_TABLE || out == nullptr) return 0;
  const std::optional<CompressedTableImage> packed = CompressTableImage(vm, table);
  if (!packed || capacity < 4 || packed->stream.size() > capacity - 4) return 0;
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::memcpy(bytes, &packed->imageLength, 4);
  std::memcpy(bytes + 4, packed->stream.data(), packed->stream.size());
  return static_cast<std::uint32_t>(packed->stream.size() + 4);
}

std::uint32_t PackTableToVector(HSQUIRRELVM vm, const HSQOBJECT& table, std::vector<std::uint8_t>& out) {
  out.clear();
  if (table._type != OT_TABLE) return 0;
  const std::optional<CompressedTableImage> packed = CompressTableImage(vm, table);
  if (!packed) return 0;
  out.resize(4 + packed->stream.size());
  std::memcpy(out.data(), &packed->imageLength, 4);
  std::memcpy(out.data() + 4, packed->stream.data(), packed->stream.size());
  return static_cast<std::uint32_t>(out.size());
}

bool UnpackTableFromBuffer(HSQUIRRELVM vm, const HSQOBJECT& table, const void* data, std::uint32_t size) {
  if (size <= 4 || data == nullptr || table._type != OT_TABLE) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t imageLength = 0;
  std::memcpy(&imageLength, bytes, 4);
  return InflateTableImage(vm, table, bytes + 4, size - 4, imageLength);
}

bool UnpackTableFromVector(HSQUIRRELVM vm, const HSQOBJECT& table, const std::vector<std::uint8_t>& in) {
  return UnpackTableFromBuffer(vm, table, in.data(), static_cast<std::uint32_t>(in.size()));
}

}  // namespace Torvan
