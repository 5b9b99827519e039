#include "sound/ogg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/memory/allocator.h"
#include "host/memory/pool_allocator.h"
#include "host/package/package_reader.h"
#include "platform/services/debug_output.h"
#include "sound/loop_points.h"
#include "sound/ogg_header_scan.h"

namespace Brel {

namespace {

constexpr std::uint32_t kStepBytes = 4096;
// Holes in a row before a read gives up on the stream.
constexpr int kMostHolesInARow = 64;

// The vorbisfile data source: the whole file in memory.
struct MemorySource {
  std::uint8_t* data = nullptr;  // a block of the "system" arena
  std::uint32_t size = 0;
  std::uint32_t position = 0;
};

using SourcePool = TPoolAllocator<MemorySource>;

void ReleaseSource(MemorySource* source) {
  Allocator::Free(source->data, Allocator::kSystem);
  source->~MemorySource();
  SourcePool().deallocate(source, 1);
}

std::size_t SourceRead(void* destination, std::size_t size, std::size_t count, void* handle) {
  auto* source = static_cast<MemorySource*>(handle);
  const std::size_t left = source->size - source->position;
  const std::size_t wanted = size != 0 && count > left / size ? left : size * count;
  const std::size_t n = std::min(wanted, left);
  std::memcpy(destination, source->data + source->position, n);
  source->position += static_cast<std::uint32_t>(n);
  return n;
}

int SourceSeek(void* handle, ogg_int64_t offset, int whence) {
  auto* source = static_cast<MemorySource*>(handle);
  std::int64_t target = 0;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = std::int64_t{source->position} + offset; break;
    case SEEK_END: target = std::int64_t{source->size} + offset; break;
    default: return -1;
  }
  if (target < 0) {
    source->position = 0;
    return -1;
  }
  if (target > source->size) {
    source->position = source->size;
    return -1;
  }
  source->position = static_cast<std::uint32_t>(target);
  return 0;
}

int SourceClose(void* handle) {
  ReleaseSource(static_cast<MemorySource*>(handle));
  return 0;
}

long SourceTell(void* handle) { return static_cast<long>(static_cast<MemorySource*>(handle)->position); }

constexpr ov_callbacks kMemoryCallbacks = {SourceRead, SourceSeek, SourceClose, SourceTell};

}  // namespace

struct Ogg::Stream {
  OggVorbis_File file{};
  vorbis_info* info = nullptr;
  bool open = false;
};

Ogg::Ogg() : stream_(std::make_unique<Stream>()) {}

Ogg::~Ogg() { Close(); }

void Ogg::Close() {
  if (stream_->open) ov_clear(&stream_->file);  // closes the memory source too
  stream_->file = {};
  stream_->info = nullptr;
  stream_->open = false;
}

bool Ogg::OpenMemory(const char* name, const PackageSet* set) {
  PackageReader reader;
  if (!reader.Open(name, set)) return false;
  Close();
  const std::uint32_t size = reader.GetSize();
  auto* source = new (SourcePool().allocate(1)) MemorySource;
  source->data =
      static_cast<std::uint8_t*>(Allocator::Alloc(Allocator::kSystem, std::max<std::uint32_t>(size, 1)));
  if (!source->data) {
    ReleaseSource(source);
    return false;
  }
  if (size > 0) reader.Read(source->data, size);
  source->size = size > 0 ? reader.GetLastCount() : 0;
  // libvorbis takes some broken setup headers and then divides by zero decoding audio with them.
  const std::string fault = CheckOggVorbisHeaders(source->data, source->size);
  if (!fault.empty()) {
    vemra::platform::WriteDebugOutput(std::string("Ogg: \"") + name + "\" refused: " + fault + "\n");
    ReleaseSource(source);
    return false;
  }
  if (ov_open_callbacks(source, &stream_->file, nullptr, 0, kMemoryCallbacks) < 0) {
    // vorbisfile leaves a refused source to its caller.
    ReleaseSource(source);
    stream_->file = {};
    return false;
  }
  stream_->open = true;
  stream_->info = ov_info(&stream_->file, -1);
  return stream_->info != nullptr;
}

bool Ogg::Open(const char* name, const PackageSet* set) {
  if (!OpenMemory(name, set)) return false;
  const LoopPoints loop = ReadLoopPoints(name);
  loopStart_ = loop.start;
  loopEnd_ = loop.end;
  const ogg_int64_t total = ov_pcm_total(&stream_->file, -1);
  // A loop that starts after the last sample could never be reached.
  if (loopEnd_ == 0 || total <= 0 || loopStart_ >= total) loopStart_ = loopEnd_ = 0;
  return true;
}

std::uint32_t Ogg::GetSampleRate() {
  return stream_->info ? static_cast<std::uint32_t>(stream_->info->rate) : 0;
}

std::uint32_t Ogg::GetChannels() {
  return stream_->info ? static_cast<std::uint32_t>(stream_->info->channels) : 0;
}

std::uint32_t Ogg::Read(void* destination, std::uint32_t bytes) {
  auto* out = static_cast<char*>(destination);
  const bool looping = loopEnd_ > 0;
  std::uint32_t done = 0;
  if (stream_->open) {
    OggVorbis_File* file = &stream_->file;
    const std::uint32_t frameBytes = 2 * GetChannels();
    bool rewound = false;  // the last step went back to the start and decoded nothing yet
    int holes = 0;
    while (done < bytes) {
      std::uint32_t wanted = std::min(kStepBytes, bytes - done);
      if (looping) {
        ogg_int64_t at = ov_pcm_tell(file);
        if (at >= loopEnd_) {
          // Past the end after a seek keeps its distance, as the loop would have.
          at = loopStart_ + (at - loopEnd_) % (loopEnd_ - loopStart_);
          if (ov_pcm_seek(file, at) != 0) break;
        }
        wanted = static_cast<std::uint32_t>(std::min<std::int64_t>(wanted, (loopEnd_ - at) * frameBytes));
      }
      if (wanted < frameBytes) break;  // less than one frame asked: the rest stays silent
      int section = 0;
      const long got = ov_read(file, out + done, static_cast<int>(wanted), 0, 2, 1, &section);
      if (got == OV_HOLE) {
        if (++holes > kMostHolesInARow) break;
        continue;
      }
      if (got < 0) break;
      if (got == 0) {
        // The stream ended before the loop end: again from the start, unless that gives nothing either.
        if (!looping || rewound || ov_pcm_seek(file, 0) != 0) break;
        rewound = true;
        continue;
      }
      rewound = false;
      holes = 0;
      done += static_cast<std::uint32_t>(got);
    }
  }
  std::memset(out + done, 0, bytes - done);
  return looping ? bytes : done;
}

void Ogg::Seek(double seconds) {
  if (!stream_->open) return;
  const double total = ov_time_total(&stream_->file, -1);
  ov_time_seek(&stream_->file, std::clamp(seconds, 0.0, std::max(total, 0.0)));
}

double Ogg::Tell() { return stream_->open ? ov_time_tell(&stream_->file) : 0.0; }

std::uint32_t Ogg::GetLength() {
  if (!stream_->open) return 0;
  const ogg_int64_t total = ov_pcm_total(&stream_->file, -1);
  if (total <= 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(total * 2 * GetChannels(), UINT32_MAX));
}

}  // namespace Brel
