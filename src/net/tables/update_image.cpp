#include "net/tables/update_image.h"

#include "host/files/byte_order.h"
#include "host/files/zlib_buffer.h"

namespace Torvan {

namespace {

bool HasFourValueBytes(ReplicatedType type) { return type != ReplicatedType::kString; }

std::string_view ViewOf(const std::uint8_t* bytes, std::size_t count) {
  return {reinterpret_cast<const char*>(bytes), count};
}

}  // namespace

std::size_t UpdateRecordBytes(std::string_view key, const ReplicatedValue& value) {
  return 1 + key.size() + 1 + (HasFourValueBytes(value.type) ? 4 : 1 + value.bytes.size());
}

void BeginUpdateImage(std::vector<std::uint8_t>& raw, std::uint32_t revision) {
  raw.clear();
  Brel::AppendU32(raw, revision);
}

void AppendUpdateRecord(std::vector<std::uint8_t>& raw, std::string_view key, const ReplicatedValue& value) {
  raw.push_back(static_cast<std::uint8_t>(key.size()));
  raw.insert(raw.end(), key.begin(), key.end());
  raw.push_back(static_cast<std::uint8_t>(value.type));
  if (!HasFourValueBytes(value.type)) raw.push_back(static_cast<std::uint8_t>(value.bytes.size()));
  raw.insert(raw.end(), value.bytes.begin(), value.bytes.end());
}

void EndUpdateImage(std::vector<std::uint8_t>& raw) { raw.push_back(kUpdateEndByte); }

int PackUpdateImage(std::span<const std::uint8_t> raw, std::uint8_t* out, int capacity,
                    Brel::ZCompressor* compressor) {
  if (raw.size() > kMaxRawUpdateBytes || capacity <= static_cast<int>(kPackedUpdateHeaderBytes)) return 0;
  const auto rawBytes = static_cast<std::uint32_t>(raw.size());
  const auto room = static_cast<std::uint32_t>(capacity) - kPackedUpdateHeaderBytes;
  std::uint8_t* stream = out + kPackedUpdateHeaderBytes;
  const std::uint32_t packed = compressor ? compressor->Compress(raw.data(), rawBytes, stream, room)
                                          : Brel::ZCompress(raw.data(), rawBytes, stream, room);
  if (packed == 0) return 0;
  Brel::StoreU16(out, static_cast<std::uint16_t>(raw.size()));
  return static_cast<int>(packed + kPackedUpdateHeaderBytes);
}

bool InflateUpdateImage(const std::uint8_t* data, int length, std::vector<std::uint8_t>& raw) {
  if (data == nullptr || length <= static_cast<int>(kPackedUpdateHeaderBytes)) return false;
  const std::uint16_t declared = Brel::LoadU16(data);
  if (declared < kMinRawUpdateBytes) return false;
  raw.resize(declared);
  const std::uint32_t inflated =
      Brel::ZUncompress(data + kPackedUpdateHeaderBytes,
                        static_cast<std::uint32_t>(length) - kPackedUpdateHeaderBytes, raw.data(), declared);
  return inflated == declared;
}

std::optional<ParsedUpdate> ParseUpdateImage(std::span<const std::uint8_t> raw) {
  if (raw.size() < kMinRawUpdateBytes || raw.back() != kUpdateEndByte) return std::nullopt;
  ParsedUpdate update;
  update.revision = Brel::LoadU32(raw.data());
  const std::uint8_t* bytes = raw.data();
  const std::size_t end = raw.size() - 1;  // the end byte
  std::size_t at = 4;
  while (at < end) {
    const std::size_t keyBytes = bytes[at++];
    if (keyBytes > end - at) return std::nullopt;
    const std::string_view key = ViewOf(bytes + at, keyBytes);
    at += keyBytes;
    if (!update.records.empty() && key <= update.records.back().key) return std::nullopt;
    if (at == end || bytes[at] > static_cast<std::uint8_t>(ReplicatedType::kString)) return std::nullopt;
    const auto type = static_cast<ReplicatedType>(bytes[at++]);
    std::size_t valueBytes = 4;
    if (!HasFourValueBytes(type)) {
      if (at == end) return std::nullopt;
      valueBytes = bytes[at++];
    }
    if (valueBytes > end - at) return std::nullopt;
    update.records.push_back({key, type, ViewOf(bytes + at, valueBytes)});
    at += valueBytes;
  }
  return update;
}

}  // namespace Torvan
