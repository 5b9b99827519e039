#include "host/data_files/table_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/package/package_reader.h"
#include "host/data_files/reader_bytes.h"
#include "host/files/game_folder_paths.h"
#include "host/files/program_files.h"
#include "host/files/replacing_file_writer.h"
#include "host/data_files/table_image.h"
#include "host/data_files/table_packing.h"

namespace Torvan {

namespace {

// Table files do not record the image length: inflate into a buffer that grows as needed, up to the
// image limit. False for a stream that is damaged, truncated or inflates past the limit.
bool InflateBounded(const char* stream, std::uint32_t size, std::vector<char>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream));
  z.avail_in = size;
  out.assign(1024000, 0);
  int status = Z_OK;
  while (status == Z_OK) {
    if (z.total_out == out.size()) {
      if (out.size() >= kMaxTableImageSize) break;
      out.resize(std::min<std::size_t>(out.size() * 2, kMaxTableImageSize));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    status = inflate(&z, Z_NO_FLUSH);
  }
  out.resize(z.total_out);
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

DataFileResult LoadFrom(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, const Brel::PackageSet* set,
                        const char* operation) {
  if (path == nullptr) return DataFileResult::Failure();
  if (set == nullptr) {
    if (auto refusal = Brel::GameFolderRefusal(operation, path)) return DataFileResult::Refusal(*refusal);
  }
  if (table._type != OT_TABLE && table._type != OT_ARRAY) return DataFileResult::Failure("not a table");
  Brel::PackageReader reader;
  if (!OpenDataFile(reader, path, set)) return DataFileResult::Failure("cannot open the file");

  std::uint32_t packedSize = 0;
  if (!reader.ReadU32(&packedSize) || packedSize == 0 || packedSize > reader.GetSize() - 4) {
    return DataFileResult::Failure("truncated table file");
  }
  std::vector<char> packed(packedSize);
  if (!ReadExactly(reader, packed.data(), packedSize)) return DataFileResult::Failure("truncated table file");

  std::vector<char> image;
  if (!InflateBounded(packed.data(), packedSize, image)) return DataFileResult::Failure("damaged table file");
  ByteBuffer in(image.data(), image.size());
  if (!ReadTableImage(in, vm, table)) return DataFileResult::Failure("damaged table file");
  return DataFileResult::Success();
}

}  // namespace

DataFileResult SaveTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table) {
  if (path == nullptr) return DataFileResult::Failure();
  if (auto refusal = Brel::GameFolderRefusal("SaveTable", path)) return DataFileResult::Refusal(*refusal);
  if (auto refusal = Brel::ProgramFileRefusal("SaveTable", path)) return DataFileResult::Refusal(*refusal);
  const std::optional<CompressedTableImage> packed = CompressTableImage(vm, table);
  if (!packed) {
    return DataFileResult::Failure("the table holds itself, is nested too deeply or is too large to save");
  }
  const auto packedSize = static_cast<std::uint32_t>(packed->stream.size());
  std::vector<std::uint8_t> file(4 + packed->stream.size());
  std::memcpy(file.data(), &packedSize, 4);
  std::memcpy(file.data() + 4, packed->stream.data(), packed->stream.size());
  if (!ReplaceFileContents(path, file.data(), file.size()))
    return DataFileResult::Failure("cannot write the file");
  return DataFileResult::Success();
}

DataFileResult LoadTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table) {
  return LoadFrom(vm, path, table, nullptr, "LoadTable");
}

DataFileResult LoadTableEx(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, bool fromPackage) {
  return LoadFrom(vm, path, table, fromPackage ? Brel::PackageSet::GetCurrent() : nullptr, "LoadTableEx");
}

}  // namespace Torvan
