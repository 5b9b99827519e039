#include "sound/ogg_header_scan.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "host/files/byte_order.h"
#include "sound/vorbis_setup_check.h"

namespace Brel {

namespace {

// An Ogg page header: "OggS", version 0, flags, granule position (8 bytes), serial number, page
// number, checksum (4 bytes each), the segment count and that many segment sizes; the body follows.
constexpr std::size_t kPageHeaderBytes = 27;
constexpr std::size_t kSerialAt = 14;
constexpr std::size_t kChecksumAt = 22;
constexpr std::uint8_t kFirstPageFlag = 2;
// Streams that have begun and not yet finished their headers; real files have one or two.
constexpr std::size_t kMostOpenStreams = 64;

struct PageAt {
  std::size_t headerBytes = 0;
  std::size_t bodyBytes = 0;
};

// The sizes of a page that starts at `at`, if one fits in the file there.
bool FitPage(const std::uint8_t* data, std::size_t size, std::size_t at, PageAt& page) {
  if (size - at < kPageHeaderBytes || data[at + 4] != 0) return false;
  page.headerBytes = kPageHeaderBytes + data[at + 26];
  if (size - at < page.headerBytes) return false;
  page.bodyBytes = 0;
  for (std::size_t i = kPageHeaderBytes; i < page.headerBytes; ++i) page.bodyBytes += data[at + i];
  return size - at - page.headerBytes >= page.bodyBytes;
}

// libogg's page view of the bytes at `at`, when their checksum holds. libogg only writes checksums,
// so the check runs on a copy of the header.
bool ChecksumHolds(const std::uint8_t* data, std::size_t at, const PageAt& sizes, ogg_page& page) {
  std::array<unsigned char, kPageHeaderBytes + 255> header;
  std::memcpy(header.data(), data + at, sizes.headerBytes);
  auto* body = const_cast<unsigned char*>(data + at + sizes.headerBytes);  // libogg only reads pages in
  ogg_page copy{header.data(), static_cast<long>(sizes.headerBytes), body,
                static_cast<long>(sizes.bodyBytes)};
  ogg_page_checksum_set(&copy);
  if (std::memcmp(header.data() + kChecksumAt, data + at + kChecksumAt, 4) != 0) return false;
  page = {const_cast<unsigned char*>(data + at), copy.header_len, body, copy.body_len};
  return true;
}

// One stream's header packets as its pages arrive.
class HeaderCollector {
 public:
  explicit HeaderCollector(std::uint32_t serial) : serial_(serial) {
    ogg_stream_init(&state_, static_cast<int>(serial));
  }
  ~HeaderCollector() { ogg_stream_clear(&state_); }
  HeaderCollector(const HeaderCollector&) = delete;
  HeaderCollector& operator=(const HeaderCollector&) = delete;

  std::uint32_t Serial() const { return serial_; }

  // Takes a page of the stream; true once there is nothing more to gather (the setup header was
  // checked, the stream is not Vorbis, or its headers are broken: then `fault` says why).
  bool Take(ogg_page& page, std::string& fault) {
    if (ogg_stream_pagein(&state_, &page) != 0) return false;
    ogg_packet packet;
    while (true) {
      const int got = ogg_stream_packetout(&state_, &packet);
      if (got == 0) return false;
      if (got < 0) {
        fault = "a gap in the headers";
        return true;
      }
      const auto* bytes = static_cast<const std::uint8_t*>(packet.packet);
      const auto count = static_cast<std::size_t>(packet.bytes);
      switch (packets_++) {
        case 0:
          // Not Vorbis at all: vorbisfile does not decode it.
          if (count < 7 || bytes[0] != 1 || std::memcmp(bytes + 1, "vorbis", 6) != 0) return true;
          channels_ = ReadVorbisChannels(bytes, count);
          if (channels_ == 0) fault = "the identification header breaks the rules";
          if (channels_ == 0) return true;
          break;
        case 1: break;  // comments: vorbisfile checks them itself and never decodes by them
        default: fault = ReadVorbisSetup(bytes, count, channels_).fault; return true;
      }
    }
  }

 private:
  std::uint32_t serial_;
  ogg_stream_state state_{};
  int packets_ = 0;
  int channels_ = 0;
};

// Where "OggS" next starts from `at`, or `size`. memchr finds the first letter far faster than memmem
// finds the word, and the letter is rare enough in compressed data.
std::size_t NextCapture(const std::uint8_t* data, std::size_t size, std::size_t at) {
  while (size - at >= 4) {
    const void* found = std::memchr(data + at, 'O', size - at - 3);
    if (!found) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    if (std::memcmp(data + at, "OggS", 4) == 0) return at;
    ++at;
  }
  return size;
}

}  // namespace

std::string CheckOggVorbisHeaders(const std::uint8_t* data, std::size_t size) {
  std::vector<std::unique_ptr<HeaderCollector>> open;
  std::string fault;
  for (std::size_t at = 0; (at = NextCapture(data, size, at)) < size; ++at) {
    PageAt sizes;
    if (!FitPage(data, size, at, sizes)) continue;
    const std::uint32_t serial = LoadU32(data + at + kSerialAt);
    const bool first = (data[at + 5] & kFirstPageFlag) != 0;
    auto collector =
        std::find_if(open.begin(), open.end(), [&](const auto& c) { return c->Serial() == serial; });
    // Only pages that begin a stream or carry headers still being gathered need their checksum.
    if (!first && collector == open.end()) continue;
    ogg_page page;
    if (!ChecksumHolds(data, at, sizes, page)) continue;
    if (first) {
      // A stream that begins again starts its headers again.
      if (collector != open.end()) open.erase(collector);
      if (open.size() == kMostOpenStreams) return "more than 64 streams begin at once";
      open.push_back(std::make_unique<HeaderCollector>(serial));
      collector = open.end() - 1;
    }
    if ((*collector)->Take(page, fault)) {
      if (!fault.empty()) return "stream " + std::to_string(serial) + ": " + fault;
      open.erase(collector);
    }
  }
  return {};
}

}  // namespace Brel
