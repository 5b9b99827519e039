#pragma once

// A snapshot of the process's memory mappings (/proc/self/maps), read with plain system calls into
// fixed storage so that the crash handler can find the module that holds an address and tell readable
// memory from the rest without allocating.
//
// /proc/self/maps lines: "<start>-<end> <perms> <offset> <dev> <inode> <path>", addresses in hex,
// perms "r"/"-" first; the path is empty for anonymous memory and bracketed for kernel-named areas.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Brel {

class ProcessMemoryMap {
 public:
  // Replaces the snapshot. Mappings beyond the capacity are dropped; false when the list cannot be read.
  bool Read();

  struct Module {
    std::string_view path;
    std::uintptr_t first = 0;  // lowest mapped byte of the file
    std::uintptr_t last = 0;   // highest mapped byte of the file
  };
  // The file mapping (or the vDSO) that contains `address`; false when none does.
  bool FindModule(std::uintptr_t address, Module& module) const;
  // True when every byte of [address, address + size) lies in readable mappings.
  bool IsReadable(std::uintptr_t address, std::size_t size) const;

 private:
  static constexpr std::size_t kMaxMappings = 4096;
  static constexpr std::size_t kPathStorage = 256 * 1024;

  struct Mapping {
    std::uintptr_t start;
    std::uintptr_t end;  // one past the last byte
    bool readable;
    std::uint32_t pathOffset;
    std::uint32_t pathLength;
  };

  void AddLine(std::string_view line);
  std::string_view PathOf(const Mapping& mapping) const {
    return {paths_ + mapping.pathOffset, mapping.pathLength};
  }

  Mapping mappings_[kMaxMappings];
  std::size_t mappingCount_ = 0;
  char paths_[kPathStorage];
  std::size_t pathsUsed_ = 0;
};

}  // namespace Brel
