#include "host/package/package_reader.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#define VEMRA_VECTOR_UNSCRAMBLE 1
#endif

#include "host/package/package_format.h"
#include "host/files/byte_order.h"
#include "host/files/path_hash.h"
#include "platform/system/cpu_dispatch.h"

namespace Brel {

static_assert(std::endian::native == std::endian::little, "the unscrambling loads words little-endian");

namespace {

std::uint32_t LoadBytes(const std::uint8_t* bytes, std::uint32_t width) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, width);
  return value;
}

void StoreBytes(std::uint8_t* bytes, std::uint32_t value, std::uint32_t width) {
  std::memcpy(bytes, &value, width);
}

}  // namespace

bool PackageReader::Open(const std::string& name) { return Open(name.c_str(), PackageSet::GetCurrent()); }

bool PackageReader::Open(const char* name) { return Open(name, PackageSet::GetCurrent()); }

bool PackageReader::Open(const char* name, const PackageSet* set) {
  if (IsOpen()) Close();
  if (set != nullptr) {
    if (const PackageEntry* entry = set->FindEntry(name)) return OpenEntry(*entry, *set);
    // Only names in a registered folder may reach the disk.
    if (name == nullptr || !set->IsLoosePathAllowed(name, static_cast<std::uint32_t>(std::strlen(name))))
      return false;
  } else if (name == nullptr) {
    return false;
  }
  handle_ = FileHooks::Open(name);
  if (!FileHooks::IsValid(handle_)) return false;
  const std::uint32_t noKey[4] = {};
  StartFile(0, FileHooks::Size(handle_), HashFileName(name), 0, noKey, 0);
  return true;
}

bool PackageReader::OpenEntry(const PackageEntry& entry, const PackageSet& set) {
  if (IsOpen()) Close();
  handle_ = FileHooks::Open(set.GetPackageName(entry.package).c_str());
  if (!FileHooks::IsValid(handle_)) return false;
  StartFile(entry.offset, entry.size, entry.nameKey, entry.contentHash, entry.key, 0xFFFFFFFFu);
  return true;
}

void PackageReader::StartFile(std::uint32_t offset, std::uint32_t size, std::uint32_t nameHash,
                              std::uint32_t contentHash, const std::uint32_t key[4], std::uint32_t mask) {
  offset_ = offset;
  size_ = size;
  nameHash_ = nameHash;
  contentHash_ = contentHash;
  mask_ = mask;
  position_ = 0;
  std::uint8_t stored[kEntryKeySize];
  for (int w = 0; w < 4; ++w) StoreU32(stored + 4 * w, key[w]);
  NegateKeyWords(stored, key_);
  std::memcpy(key_ + kEntryKeySize, key_, 4);
  runningWord_ = LoadU32(key_);
  DiscardBuffer();
  FileHooks::Seek(handle_, static_cast<std::int32_t>(offset_), 0);
}

// Byte p of an entry: plain = stored ^ K[p mod 16] ^ R, where R is the stored byte at p - 4 (masked),
// or K[p] before position 4. The running word carries R for the next four positions, so a read may stop
// and resume anywhere.
//
// In steps of 1, 2 and 4 bytes: the stored bytes (masked) enter the running word at the top.
void PackageReader::UnscrambleSteps(std::uint8_t* bytes, std::uint32_t count) {
  auto step = [this](std::uint8_t* at, std::uint32_t width) {
    const std::uint32_t stored = LoadBytes(at, width);
    const std::uint32_t key = LoadBytes(key_ + (position_ & 15), width);
    StoreBytes(at, stored ^ key ^ runningWord_, width);
    runningWord_ = width == 4 ? (stored & mask_)
                              : (runningWord_ >> (8 * width)) | ((stored & mask_) << (32 - 8 * width));
    position_ += width;
  };
  std::uint32_t done = 0;
  if (count & 1) step(bytes + done, 1), done += 1;
  if (count & 2) step(bytes + done, 2), done += 2;
  for (; done < count; done += 4) step(bytes + done, 4);
}

void PackageReader::Unscramble(std::uint8_t* bytes, std::uint32_t count) {
#if VEMRA_VECTOR_UNSCRAMBLE
  if (count >= 16) {
    UnscrambleLong(bytes, count);
    return;
  }
#endif
  UnscrambleSteps(bytes, count);
}

#if VEMRA_VECTOR_UNSCRAMBLE
// 16 bytes at a time: the 16 R bytes are the last 4 stored bytes before the group followed by the group's
// first 12, and the key bytes repeat every 16, so one key vector serves the whole pass. Where the
// processor has 32-byte vectors, pairs of groups go together.
namespace {

// `count` is a positive multiple of 32. Back to front, so the four stored bytes before each group are
// still there to be read as its first R bytes, except for the first group, which takes them from
// `previous`. Returns the last 16 stored bytes, masked, for what follows.
__attribute__((target("avx2"))) __m128i UnscrambleWide(std::uint8_t* bytes, std::uint32_t count,
                                                       const std::uint8_t* key, std::uint32_t mask,
                                                       __m128i previous) {
  const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key));
  const __m256i masks = _mm256_set1_epi32(static_cast<int>(mask));
  const __m128i last = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count - 16)),
                                     _mm256_castsi256_si128(masks));
  for (std::uint32_t done = count - 32; done > 0; done -= 32) {
    auto* at = reinterpret_cast<__m256i*>(bytes + done);
    const __m256i stored = _mm256_loadu_si256(at);
    const __m256i before =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + done - 4)), masks);
    _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_xor_si256(stored, keys), before));
  }
  auto* first = reinterpret_cast<__m256i*>(bytes);
  const __m256i stored = _mm256_loadu_si256(first);
  const __m256i masked = _mm256_and_si256(stored, masks);
  // Per 16-byte lane: the lane's first 12 masked bytes after the 4 before the lane.
  const __m256i straddle = _mm256_permute2x128_si256(_mm256_castsi128_si256(previous), masked, 0x20);
  const __m256i before = _mm256_alignr_epi8(masked, straddle, 12);
  _mm256_storeu_si256(first, _mm256_xor_si256(_mm256_xor_si256(stored, keys), before));
  return last;
}

}  // namespace

void PackageReader::UnscrambleLong(std::uint8_t* bytes, std::uint32_t count) {
  const std::uint32_t groups = count & ~15u;
  // K repeated, so that 32 key bytes can be read from any of the 16 positions.
  std::uint8_t repeatedKey[3 * kEntryKeySize];
  for (std::uint32_t copy = 0; copy < 3; ++copy)
    std::memcpy(repeatedKey + copy * kEntryKeySize, key_, kEntryKeySize);
  const std::uint8_t* key = repeatedKey + (position_ & 15);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(mask_));
  // The stored bytes before the pass end the vector, as the R bytes of its first four positions.
  __m128i previous = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(runningWord_)), 12);
  std::uint32_t done = 0;
  if (vemra::platform::HasAvx2() && groups >= 32) {
    done = groups & ~31u;
    previous = UnscrambleWide(bytes, done, key, mask_, previous);
  }
  const __m128i keys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  for (; done < groups; done += 16) {
    auto* at = reinterpret_cast<__m128i*>(bytes + done);
    const __m128i stored = _mm_loadu_si128(at);
    const __m128i masked = _mm_and_si128(stored, mask);
    const __m128i before = _mm_or_si128(_mm_slli_si128(masked, 4), _mm_srli_si128(previous, 12));
    _mm_storeu_si128(at, _mm_xor_si128(_mm_xor_si128(stored, keys), before));
    previous = masked;
  }
  runningWord_ = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(previous, 12)));
  position_ += groups;
  UnscrambleSteps(bytes + groups, count - groups);
}
#endif

bool PackageReader::Read(void* destination, std::uint32_t count) {
  const std::uint32_t wanted = count < BytesLeft() ? count : BytesLeft();
  if (wanted == 0) {
    lastCount_ = 0;
    return false;
  }
  FileReader::Read(destination, wanted);
  // A package file cut short after start-up delivers less: only the bytes that arrived count.
  const std::uint32_t delivered = lastCount_;
  Unscramble(static_cast<std::uint8_t*>(destination), delivered);
  lastCount_ = delivered;
  return delivered == wanted;
}

std::uint32_t PackageReader::Seek(std::int32_t offset, std::int32_t origin) {
  switch (origin) {
    case 0: position_ = static_cast<std::uint32_t>(offset); break;
    case 1: position_ += static_cast<std::uint32_t>(offset); break;
    case 2: position_ = size_ + static_cast<std::uint32_t>(offset); break;
    default: return 0xFFFFFFFFu;
  }
  RebuildRunningWord();
  return offset_ + position_;
}

void PackageReader::RebuildRunningWord() {
  DiscardBuffer();
  if (position_ > size_) {
    runningWord_ = 0;  // nothing can be read from here
    return;
  }
  std::uint8_t stored[4] = {};
  if (position_ < 4) {
    // The key bytes still due, with the stored bytes already passed above them.
    FileHooks::Seek(handle_, static_cast<std::int32_t>(offset_), 0);
    if (position_ > 0) FileReader::Read(stored, position_);
    runningWord_ = LoadU32(key_) >> (8 * position_);
    for (std::uint32_t i = 0; i < position_; ++i)
      runningWord_ |= std::uint32_t(stored[i]) << (8 * (4 - position_ + i));
  } else {
    FileHooks::Seek(handle_, static_cast<std::int32_t>(offset_ + position_ - 4), 0);
    FileReader::Read(stored, 4);
    runningWord_ = LoadU32(stored);
  }
  runningWord_ &= mask_;
}

std::uint32_t PackageReader::GetHash() { return contentHash_ != 0 ? contentHash_ : FileReader::GetHash(); }

bool PackageReader::ReadString(std::string& out) {
  out.clear();
  std::uint32_t length = 0;
  if (!ReadU32(&length)) return false;
  // The length comes from the file: never allocate more than the file still holds.
  if (length == 0 || length > BytesLeft()) {
    lastCount_ = 0;
    return false;
  }
  out.resize(length);
  if (Read(out.data(), length)) return true;
  out.clear();
  return false;
}

}  // namespace Brel
