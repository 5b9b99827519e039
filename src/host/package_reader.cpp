#include "host/package_reader.h"

#include <bit>
#include <cstring>

#include "host/package_format.h"
#include "host/path_hash.h"

namespace Brel {

static_assert(std::endian::native == std::endian::little, "the unscrambling loads words little-endian");

namespace {

std::uint32_t LoadBytes(const std::uint8_t* bytes, std::uint32_t width) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, width);
  return value;
}

void StoreBytes(std::uint8_t* bytes, std::uint32_t value, std::uint32_t width) { std::memcpy(bytes, &value, width); }

}  // namespace

bool PackageReader::Open(const std::string& name) { return Open(name.c_str(), PackageSet::GetCurrent()); }

bool PackageReader::Open(const char* name) { return Open(name, PackageSet::GetCurrent()); }

bool PackageReader::Open(const char* name, const PackageSet* set) {
  if (IsOpen()) Close();
  if (set != nullptr) {
    if (const PackageEntry* entry = set->FindEntry(name)) return OpenEntry(*entry, *set);
    // Only names in a registered folder may reach the disk.
    if (name == nullptr || !set->IsLoosePathAllowed(name, static_cast<std::uint32_t>(std::strlen(name)))) return false;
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

// One step of `width` bytes (1, 2 or 4) at the read position:
//   plain = stored ^ K[position mod 16 ...] ^ low bytes of the running word,
// then the stored bytes (masked) enter the running word at the top.
void PackageReader::Unscramble(std::uint8_t* bytes, std::uint32_t count) {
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
    for (std::uint32_t i = 0; i < position_; ++i) runningWord_ |= std::uint32_t(stored[i]) << (8 * (4 - position_ + i));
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
