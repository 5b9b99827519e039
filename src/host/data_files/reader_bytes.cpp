#include "host/data_files/reader_bytes.h"

#include "host/files/game_folder_paths.h"

namespace Torvan {

bool OpenDataFile(Brel::PackageReader& reader, const char* path, const Brel::PackageSet* set) {
  if (path == nullptr || (set == nullptr && !Brel::IsGameFolderPath(path))) return false;
  return reader.Open(path, set);
}

bool ReadExactly(Brel::PackageReader& reader, void* destination, std::uint32_t count) {
  auto* bytes = static_cast<char*>(destination);
  while (count != 0) {
    if (!reader.Read(bytes, count) || reader.GetLastCount() == 0) return false;
    const std::uint32_t got = reader.GetLastCount();
    bytes += got;
    count -= got;
  }
  return true;
}

bool ReadToEnd(Brel::PackageReader& reader, std::vector<char>& out, std::uint32_t zeroPadding) {
  const std::uint32_t size = reader.GetSize();
  const std::uint32_t position = reader.Tell();
  const std::uint32_t left = position < size ? size - position : 0;
  out.assign(static_cast<std::size_t>(left) + zeroPadding, 0);
  return ReadExactly(reader, out.data(), left);
}

}  // namespace Torvan
