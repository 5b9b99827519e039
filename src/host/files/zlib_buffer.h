#pragma once

// Whole-buffer zlib compression: one plain zlib stream (RFC 1950, default window and memory settings)
// per call. The callers store the sizes they need next to the stream.

#include <cstdint>
#include <memory>

namespace Brel {

// Bytes written to `destination`, or 0 when the stream does not fit or zlib fails.
std::uint32_t ZCompress(const void* source, std::uint32_t sourceSize, void* destination,
                        std::uint32_t destinationCapacity);

// Bytes written to `destination`, or 0 when the stream is corrupt, truncated (it must reach its end
// marker) or larger than the capacity. Empty uncompressed data also gives 0.
std::uint32_t ZUncompress(const void* source, std::uint32_t sourceSize, void* destination,
                          std::uint32_t destinationCapacity);

// ZCompress for callers that compress often: the same streams, but zlib's state (some 270 KiB, cleared
// on every new stream) is made once and reset between calls.
class ZCompressor {
 public:
  ZCompressor();
  ~ZCompressor();
  ZCompressor(const ZCompressor&) = delete;
  ZCompressor& operator=(const ZCompressor&) = delete;

  // As ZCompress.
  std::uint32_t Compress(const void* source, std::uint32_t sourceSize, void* destination,
                         std::uint32_t destinationCapacity);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;  // made by the first call
};

}  // namespace Brel
