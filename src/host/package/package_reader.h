#pragma once

// The one way the engine reads a data file by name.
//
// Opened through a package set, a name is looked up among the package entries first; the reader then
// works on the entry's byte range inside its package and removes the per-file scrambling as it reads
// (scheme in host/package_format.h). A name no package holds is opened from the disk only when it lies
// in a registered loose folder. Opened without a set it is a plain file reader.
//
// Unscrambling state: K is the entry key with each word negated at open (16 bytes, followed by a copy of
// its first word so a 2- or 4-byte key read at any of the 16 positions wraps around); the running word
// holds the four stored bytes before the read position, ANDed with the mask (all ones for a package
// entry, 0 for loose and plain files, whose key is zero too, so they read back unchanged). Before
// position 4 it holds the corresponding bytes of K's first word.
//
// Every read, the typed ones included, stops at the end of the file or entry.

#include <cstdint>
#include <string>

#include "host/files/byte_order.h"
#include "host/files/file_reader.h"
#include "host/package/package_set.h"

namespace Brel {

class PackageReader : public FileReader {
 public:
  PackageReader() = default;

  // Through the current set (PackageSet::GetCurrent); a plain open when there is none.
  bool Open(const std::string& name) override;
  bool Open(const char* name) override;
  // `set` null: a plain file reader.
  bool Open(const char* name, const PackageSet* set);
  // Opens one entry of `set` directly (tools that walk a package's entries).
  bool OpenEntry(const PackageEntry& entry, const PackageSet& set);

  // Delivers min(count, bytes left). True with GetLastCount() = bytes delivered when any were left;
  // false with count 0 at or past the end.
  bool Read(void* destination, std::uint32_t count) override;
  // Origin 0 start, 1 current, 2 end; 0xFFFFFFFF for any other origin. Returns the position in the
  // underlying file (entry offset + read position).
  std::uint32_t Seek(std::int32_t offset, std::int32_t origin) override;
  std::uint32_t GetSize() override { return size_; }
  std::uint32_t Tell() override { return position_; }
  // The stored content hash of a package entry, else FNV-1a of the plain content.
  std::uint32_t GetHash() override;
  // An entry's name key, else HashFileName of the name as passed.
  virtual std::uint32_t GetNameHash() { return nameHash_; }

  // Little-endian values and u32-length-prefixed strings. False, consuming nothing, when the value does
  // not fit before the end; ReadString also fails for a length of 0.
  bool ReadU8(std::uint8_t* out) { return ReadValue(out, 1); }
  bool ReadU16(std::uint16_t* out) { return ReadValue(out, 2); }
  bool ReadU32(std::uint32_t* out) { return ReadValue(out, 4); }
  bool ReadString(std::string& out);

 private:
  void StartFile(std::uint32_t offset, std::uint32_t size, std::uint32_t nameHash, std::uint32_t contentHash,
                 const std::uint32_t key[4], std::uint32_t mask);
  void RebuildRunningWord();
  void Unscramble(std::uint8_t* bytes, std::uint32_t count);
  // Byte by byte in effect: for the typed values and the ends of longer runs.
  void UnscrambleSteps(std::uint8_t* bytes, std::uint32_t count);
  // 16 bytes or more: the whole groups of 16 in one vector pass, then the rest in steps.
  void UnscrambleLong(std::uint8_t* bytes, std::uint32_t count);
  std::uint32_t BytesLeft() const { return position_ < size_ ? size_ - position_ : 0; }

  template <typename T>
  bool ReadValue(T* out, std::uint32_t width) {
    std::uint8_t bytes[4] = {};
    if (BytesLeft() < width || !FileReader::Read(bytes, width)) {
      *out = 0;
      lastCount_ = 0;
      return false;
    }
    UnscrambleSteps(bytes, width);
    *out = static_cast<T>(LoadU32(bytes));  // the bytes past `width` stay zero
    return true;
  }

  std::uint32_t offset_ = 0;
  std::uint32_t size_ = 0;
  std::uint32_t nameHash_ = 0;
  std::uint32_t contentHash_ = 0;
  std::uint32_t position_ = 0;
  std::uint8_t key_[20] = {};  // K, then its first word again
  std::uint32_t runningWord_ = 0;
  std::uint32_t mask_ = 0;
};

}  // namespace Brel
