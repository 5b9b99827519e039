#include "host/files/zlib_buffer.h"

#include <zlib.h>

namespace Brel {

namespace {

void PointStream(z_stream& stream, const void* source, std::uint32_t sourceSize, void* destination,
                 std::uint32_t destinationCapacity) {
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  stream.avail_in = sourceSize;
  stream.next_out = static_cast<Bytef*>(destination);
  stream.avail_out = destinationCapacity;
}

bool BuffersUsable(const void* source, std::uint32_t sourceSize, const void* destination,
                   std::uint32_t destinationCapacity) {
  return (source != nullptr || sourceSize == 0) && destination != nullptr && destinationCapacity != 0;
}

}  // namespace

// Only Z_STREAM_END counts as success: with a single call, anything else means the output was too
// small or the input ended early or was damaged, and a partial result must not pass for a whole one.

std::uint32_t ZCompress(const void* source, std::uint32_t sourceSize, void* destination,
                        std::uint32_t destinationCapacity) {
  return ZCompressor().Compress(source, sourceSize, destination, destinationCapacity);
}

struct ZCompressor::Stream {
  z_stream zlib{};
  bool open = false;
};

ZCompressor::ZCompressor() = default;

ZCompressor::~ZCompressor() {
  if (stream_ && stream_->open) deflateEnd(&stream_->zlib);
}

std::uint32_t ZCompressor::Compress(const void* source, std::uint32_t sourceSize, void* destination,
                                    std::uint32_t destinationCapacity) {
  if (!BuffersUsable(source, sourceSize, destination, destinationCapacity)) return 0;
  if (!stream_) stream_ = std::make_unique<Stream>();
  if (!stream_->open) {
    if (deflateInit(&stream_->zlib, Z_DEFAULT_COMPRESSION) != Z_OK) return 0;
    stream_->open = true;
  } else if (deflateReset(&stream_->zlib) != Z_OK) {
    return 0;
  }
  z_stream& zlib = stream_->zlib;
  PointStream(zlib, source, sourceSize, destination, destinationCapacity);
  const int result = deflate(&zlib, Z_FINISH);
  if (result != Z_STREAM_END) return 0;
  return destinationCapacity - zlib.avail_out;
}

std::uint32_t ZUncompress(const void* source, std::uint32_t sourceSize, void* destination,
                          std::uint32_t destinationCapacity) {
  if (!BuffersUsable(source, sourceSize, destination, destinationCapacity)) return 0;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return 0;
  PointStream(stream, source, sourceSize, destination, destinationCapacity);
  const int result = inflate(&stream, Z_FINISH);
  const std::uint32_t written = destinationCapacity - stream.avail_out;
  if (inflateEnd(&stream) != Z_OK || result != Z_STREAM_END) return 0;
  return written;
}

}  // namespace Brel
