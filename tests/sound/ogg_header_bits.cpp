#include "ogg_header_bits.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstring>
#include <set>
#include <vector>

#include "host/files/byte_order.h"

namespace vemra::testing {

namespace {

// The header and body bytes of the page at `page`.
std::size_t PageBytes(const soundgen::Bytes& file, std::size_t page) {
  const std::size_t segments = file[page + 26];
  std::size_t bytes = 27 + segments;
  for (std::size_t s = 0; s < segments; ++s) bytes += file[page + 27 + s];
  return bytes;
}

void SetChecksum(soundgen::Bytes& file, std::size_t page) {
  const long headerBytes = 27 + file[page + 26];
  ogg_page view{file.data() + page, headerBytes, file.data() + page + headerBytes,
                static_cast<long>(PageBytes(file, page)) - headerBytes};
  ogg_page_checksum_set(&view);
}

// Where one segment of a header packet lies in the file.
struct Span {
  std::size_t packetOffset;
  std::size_t fileOffset;
  std::size_t bytes;
  std::size_t page;  // the file offset of the page that holds it
};

// The segments of the first three packets, in order, walking the pages of the first page's stream.
std::array<std::vector<Span>, 3> HeaderSpans(const soundgen::Bytes& file) {
  std::array<std::vector<Span>, 3> spans;
  std::array<std::size_t, 3> lengths{};
  std::size_t packet = 0;
  for (std::size_t at = 0; at + 27 <= file.size() && packet < 3;) {
    EXPECT_EQ(std::memcmp(file.data() + at, "OggS", 4), 0) << "no page at " << at;
    const std::size_t segments = file[at + 26];
    std::size_t body = at + 27 + segments;
    for (std::size_t s = 0; s < segments && packet < 3; ++s) {
      const std::size_t lace = file[at + 27 + s];
      spans[packet].push_back({lengths[packet], body, lace, at});
      lengths[packet] += lace;
      body += lace;
      if (lace < 255) ++packet;
    }
    at += PageBytes(file, at);
  }
  EXPECT_EQ(packet, 3u) << "the file ends inside its headers";
  return spans;
}

}  // namespace

std::array<soundgen::Bytes, 3> ReadOggHeaders(const soundgen::Bytes& file) {
  std::array<soundgen::Bytes, 3> packets;
  const auto spans = HeaderSpans(file);
  for (std::size_t p = 0; p < 3; ++p)
    for (const Span& span : spans[p])
      packets[p].insert(packets[p].end(), file.begin() + static_cast<std::ptrdiff_t>(span.fileOffset),
                        file.begin() + static_cast<std::ptrdiff_t>(span.fileOffset + span.bytes));
  return packets;
}

void SetOggHeaderBits(soundgen::Bytes& file, int packet, std::uint64_t at, unsigned bits,
                      std::uint32_t value) {
  const auto spans = HeaderSpans(file);
  std::set<std::size_t> pages;
  for (unsigned i = 0; i < bits; ++i) {
    const std::uint64_t bit = at + i;
    bool placed = false;
    for (const Span& span : spans[static_cast<std::size_t>(packet)]) {
      if (bit / 8 < span.packetOffset || bit / 8 >= span.packetOffset + span.bytes) continue;
      std::uint8_t& byte = file[span.fileOffset + (bit / 8 - span.packetOffset)];
      const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
      byte = static_cast<std::uint8_t>((value >> i & 1) != 0 ? byte | mask : byte & ~mask);
      pages.insert(span.page);
      placed = true;
    }
    ASSERT_TRUE(placed) << "bit " << bit << " is past the end of header " << packet;
  }
  for (const std::size_t page : pages) SetChecksum(file, page);
}

soundgen::Bytes WithSerial(const soundgen::Bytes& file, std::uint32_t serial) {
  soundgen::Bytes out = file;
  for (std::size_t at = 0; at + 27 <= out.size(); at += PageBytes(out, at)) {
    Brel::StoreU32(out.data() + at + 14, serial);
    SetChecksum(out, at);
  }
  return out;
}

std::uint32_t PacketBits(const soundgen::Bytes& packet, std::uint64_t at, unsigned bits) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bits; ++i)
    value |= std::uint32_t{(packet.at((at + i) / 8) >> ((at + i) % 8)) & 1u} << i;
  return value;
}

soundgen::Bytes WithUnfinishedCodebook(const soundgen::Bytes& file) {
  // The first codebook starts at byte 8, after the type, "vorbis" and the codebook count: a 24-bit
  // sync, 16-bit dimensions, 24-bit entries, then the ordered and sparse flags (both unset in the
  // encoder's first book) and a 5-bit length, less one, per entry.
  constexpr std::uint64_t kFlags = 64 + 24 + 16 + 24;
  constexpr std::uint64_t kFirstLength = kFlags + 2;
  const soundgen::Bytes setup = ReadOggHeaders(file)[2];
  EXPECT_EQ(PacketBits(setup, 64, 24), 0x564342u);
  EXPECT_EQ(PacketBits(setup, kFlags, 2), 0u) << "the first codebook is not a plain list of lengths";
  soundgen::Bytes damaged = file;
  SetOggHeaderBits(damaged, 2, kFirstLength, 1, PacketBits(setup, kFirstLength, 1) ^ 1);
  return damaged;
}

}  // namespace vemra::testing
