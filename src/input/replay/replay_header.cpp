#include "input/replay/replay_header.h"

#include <cstring>

#include "host/data_files/byte_buffer.h"
#include "host/data_files/table_image.h"
#include "host/files/byte_order.h"
#include "host/files/zlib_buffer.h"
#include "input/replay/input_recorder.h"

namespace Torvan {

namespace {

constexpr std::size_t kPrefixSize = 8;          // P and R
constexpr std::size_t kImageCapacity = 131072;  // the image buffer's first size; it grows as needed
constexpr std::uint32_t kCompressSlack = 1024;

}  // namespace

std::optional<std::vector<std::uint8_t>> MakeReplayHeader(HSQUIRRELVM vm, const Sqrat::Object& value) {
  ByteBuffer image(kImageCapacity);
  const SQObjectType type = value.GetType();
  if (vm != nullptr && (type == OT_TABLE || type == OT_ARRAY)) {
    if (!WriteTableImage(image, vm, value.GetObject())) return std::nullopt;
  } else {
    image.WriteU32(kTableImageEndTag);
  }
  const auto raw = static_cast<std::uint32_t>(image.GetPosition());
  std::vector<std::uint8_t> header(kPrefixSize + raw + kCompressSlack);
  const std::uint32_t packed =
      Brel::ZCompress(image.Bytes().data(), raw, header.data() + kPrefixSize, raw + kCompressSlack);
  if (packed == 0) return std::nullopt;
  Brel::StoreU32(header.data(), packed);
  Brel::StoreU32(header.data() + 4, raw);
  header.resize(kPrefixSize + packed);
  return header;
}

std::optional<std::vector<char>> ReplayHeaderImage(const std::uint8_t* header, std::size_t size) {
  if (size == 0) return std::vector<char>();
  if (header == nullptr || size < kPrefixSize) return std::nullopt;
  const std::int32_t packed = Brel::LoadI32(header);
  const std::int32_t raw = Brel::LoadI32(header + 4);
  if (packed <= 0 || static_cast<std::size_t>(packed) > size - kPrefixSize) return std::nullopt;
  // An image holds at least its end tag, so a raw size of 0 is no image either.
  if (raw <= 0 || static_cast<std::uint32_t>(raw) > kMaxTableImageSize) return std::nullopt;
  std::vector<char> image(static_cast<std::size_t>(raw));
  const std::uint32_t inflated = Brel::ZUncompress(header + kPrefixSize, static_cast<std::uint32_t>(packed),
                                                   image.data(), static_cast<std::uint32_t>(raw));
  if (inflated != static_cast<std::uint32_t>(raw)) return std::nullopt;
  return image;
}

std::optional<std::vector<char>> ReadReplayHeaderImage(const char* path, std::uint32_t version) {
  Brel::InputRecorder reader;
  if (!reader.LoadHeader(path, version)) return std::nullopt;
  return ReplayHeaderImage(reader.HeaderData(), reader.HeaderSize());
}

bool MergeReplayHeaderImage(HSQUIRRELVM vm, const HSQOBJECT& table, const std::vector<char>& image) {
  if (image.empty()) return true;
  ByteBuffer in(image.data(), image.size());
  return ReadTableImage(in, vm, table);
}

Sqrat::Object NewTableFromReplayHeaderImage(HSQUIRRELVM vm, const std::vector<char>& image) {
  sq_newtable(vm);
  Sqrat::Object table(vm, -1);
  sq_poptop(vm);
  if (!MergeReplayHeaderImage(vm, table.GetObject(), image)) return Sqrat::Object();
  return table;
}

}  // namespace Torvan
