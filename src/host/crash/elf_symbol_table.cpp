#include "host/crash/elf_symbol_table.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Brel {

namespace {

bool InFile(std::size_t offset, std::size_t size, std::size_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

std::uintptr_t ExecutableLoadBias() {
  std::uintptr_t bias = 0;
  // The first object the loader lists is the executable itself.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
        return 1;
      },
      &bias);
  return bias;
}

ElfSymbolTable::~ElfSymbolTable() { Close(); }

void ElfSymbolTable::Close() {
  if (file_ != nullptr) munmap(const_cast<std::uint8_t*>(file_), fileSize_);
  file_ = nullptr;
  fileSize_ = 0;
  symbols_ = nullptr;
  symbolCount_ = 0;
  strings_ = nullptr;
  stringsSize_ = 0;
  loadBias_ = 0;
}

bool ElfSymbolTable::Open(const char* path, std::uintptr_t loadBias) {
  Close();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  void* mapped = MAP_FAILED;
  if (fstat(fd, &info) == 0 && info.st_size >= off_t(sizeof(Elf64_Ehdr))) {
    mapped = mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (mapped == MAP_FAILED) return false;
  file_ = static_cast<const std::uint8_t*>(mapped);
  fileSize_ = std::size_t(info.st_size);

  Elf64_Ehdr header;
  std::memcpy(&header, file_, sizeof header);
  const bool elf64 = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                     header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr);
  if (!elf64 || !InFile(header.e_shoff, std::size_t(header.e_shnum) * sizeof(Elf64_Shdr), fileSize_)) {
    Close();
    return false;
  }
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file_ + header.e_shoff);
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr& table = sections[i];
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= header.e_shnum) continue;
    const Elf64_Shdr& names = sections[table.sh_link];
    if (!InFile(table.sh_offset, table.sh_size, fileSize_) ||
        !InFile(names.sh_offset, names.sh_size, fileSize_) || table.sh_offset % alignof(Elf64_Sym) != 0) {
      break;
    }
    symbols_ = file_ + table.sh_offset;
    symbolCount_ = table.sh_size / sizeof(Elf64_Sym);
    strings_ = reinterpret_cast<const char*>(file_ + names.sh_offset);
    stringsSize_ = names.sh_size;
    loadBias_ = loadBias;
    return true;
  }
  Close();
  return false;
}

bool ElfSymbolTable::Find(std::uintptr_t address, Symbol& symbol) const {
  if (symbols_ == nullptr || address < loadBias_) return false;
  const std::uintptr_t fileAddress = address - loadBias_;
  const auto* symbols = static_cast<const Elf64_Sym*>(symbols_);
  const Elf64_Sym* best = nullptr;
  for (std::size_t i = 0; i < symbolCount_; ++i) {
    const Elf64_Sym& s = symbols[i];
    const int type = ELF64_ST_TYPE(s.st_info);
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_shndx == SHN_UNDEF) continue;
    const bool covers = s.st_size == 0 ? fileAddress == s.st_value
                                       : fileAddress >= s.st_value && fileAddress - s.st_value < s.st_size;
    if (covers && s.st_name < stringsSize_ && (best == nullptr || s.st_value > best->st_value)) best = &s;
  }
  if (best == nullptr) return false;
  const char* name = strings_ + best->st_name;
  symbol.name = std::string_view(name, strnlen(name, stringsSize_ - best->st_name));
  symbol.address = best->st_value + loadBias_;
  return true;
}

}  // namespace Brel
