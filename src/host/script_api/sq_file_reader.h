#pragma once
// Torvan::SqFileReader, the native side of the script class FileReader: a package reader whose plain
// Open reads a file on disk without the package set. Reads stop at the end of the file or package
// entry (host/package_reader.h); a reader with no file open delivers nothing.
#include <cstdint>
#include <string>

#include "host/package/package_reader.h"

namespace Torvan {

class SqFileReader : public Brel::PackageReader {
 public:
  using Brel::PackageReader::Open;
  // A plain file on disk, relative to the working folder; no package set, no unscrambling.
  bool Open(const char* name) override;

  // Script methods. Paths must stay inside the game folder (a std::runtime_error otherwise, which the
  // binding raises as the script error).
  bool OpenPlain(const char* path);
  bool OpenFromPackage(const char* path);
  // 4 (or 1) bytes into a zeroed value: a short read leaves the missing high bytes 0.
  std::int32_t ReadInt();
  float ReadFloat();
  bool ReadBool();
  // The stored bytes up to the first zero byte (the reader still moves past all of them); empty when
  // no whole string is left.
  std::string ReadString();
  // One token of Shift-JIS text ended by one of `delimiters` (consumed, not returned) or by the end of
  // data. A delimiter before the token's first single-byte character stays in the token, and the second
  // byte of a double-byte character never ends it. Empty only at the end of data.
  std::string fgets(const char* delimiters);

 private:
  // The low bytes of a little-endian word, as many as Read delivered.
  std::uint32_t ReadWord(std::uint32_t width);
};

}  // namespace Torvan
