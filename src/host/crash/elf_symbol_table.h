#pragma once

// The function symbols of an ELF file's full symbol table (.symtab), for naming code addresses of the
// running executable that the dynamic symbol table does not export (static and hidden functions).
// Opening maps the file read-only and keeps the mapping; lookups allocate nothing and take no lock, so
// the crash handler may call them.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Brel {

class ElfSymbolTable {
 public:
  ElfSymbolTable() = default;
  ElfSymbolTable(const ElfSymbolTable&) = delete;
  ElfSymbolTable& operator=(const ElfSymbolTable&) = delete;
  ~ElfSymbolTable();

  // `loadBias` is what the loader added to the file's addresses (zero for a non-PIE executable).
  // False, with the table left empty, when the file is not a 64-bit ELF file with a symbol table.
  bool Open(const char* path, std::uintptr_t loadBias);

  struct Symbol {
    std::string_view name;
    std::uintptr_t address = 0;  // in the running process
  };
  // The function whose code covers `address`; false when none does.
  bool Find(std::uintptr_t address, Symbol& symbol) const;

 private:
  void Close();

  const std::uint8_t* file_ = nullptr;
  std::size_t fileSize_ = 0;
  const void* symbols_ = nullptr;  // Elf64_Sym[symbolCount_]
  std::size_t symbolCount_ = 0;
  const char* strings_ = nullptr;
  std::size_t stringsSize_ = 0;
  std::uintptr_t loadBias_ = 0;
};

// What the loader added to the running executable's file addresses (its ElfSymbolTable load bias).
std::uintptr_t ExecutableLoadBias();

}  // namespace Brel
