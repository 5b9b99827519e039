#include "support/checksum_fixups.h"

#include <ogg/ogg.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vemra::test {

namespace {

constexpr std::uint8_t kOggCapture[] = {'O', 'g', 'g', 'S'};
constexpr std::size_t kOggFixedHeader = 27;  // up to and including the segment count
constexpr std::size_t kOggSegmentCountAt = 26;

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its lengths and checksums big-endian, unlike every format the engine's helpers cover.
std::uint32_t LoadU32Big(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         std::uint32_t{bytes[3]};
}

void StoreU32Big(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

void FixOggPageChecksums(std::span<std::uint8_t> bytes) {
  auto at = bytes.begin();
  while ((at = std::search(at, bytes.end(), std::begin(kOggCapture), std::end(kOggCapture))) != bytes.end()) {
    const std::span<std::uint8_t> rest(at, bytes.end());
    const std::size_t headerSize =
        rest.size() < kOggFixedHeader ? 0 : kOggFixedHeader + rest[kOggSegmentCountAt];
    if (headerSize == 0 || rest.size() < headerSize) {
      ++at;  // cut short: a later capture pattern may still start a whole page
      continue;
    }
    std::size_t bodySize = 0;
    for (std::size_t i = kOggFixedHeader; i < headerSize; ++i) bodySize += rest[i];
    if (rest.size() - headerSize < bodySize) {
      ++at;
      continue;
    }
    ogg_page page{};
    page.header = rest.data();
    page.header_len = static_cast<long>(headerSize);
    page.body = rest.data() + headerSize;
    page.body_len = static_cast<long>(bodySize);
    ogg_page_checksum_set(&page);
    // Past the page: a capture pattern inside its body is data, not a page.
    at += static_cast<std::ptrdiff_t>(headerSize + bodySize);
  }
}

void FixPngChunkChecksums(std::span<std::uint8_t> bytes) {
  if (bytes.size() < sizeof kPngSignature ||
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
    return;
  constexpr std::size_t kLengthSize = 4, kTypeSize = 4, kCrcSize = 4;
  std::size_t at = sizeof kPngSignature;
  while (bytes.size() - at >= kLengthSize + kTypeSize + kCrcSize) {
    const std::uint32_t length = LoadU32Big(&bytes[at]);
    if (bytes.size() - at - kLengthSize - kTypeSize - kCrcSize < length) return;
    const std::uint8_t* typeAndData = &bytes[at + kLengthSize];
    const auto crc = static_cast<std::uint32_t>(crc32(0, typeAndData, kTypeSize + length));
    StoreU32Big(&bytes[at + kLengthSize + kTypeSize + length], crc);
    at += kLengthSize + kTypeSize + length + kCrcSize;
  }
}

}  // namespace vemra::test
