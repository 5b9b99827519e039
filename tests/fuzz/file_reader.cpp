// FileReader reads: the input is a short program of reads and seeks, then the file's content.
//   u8 n, then n operations of five bytes (u8 kind, i32 argument), then the content.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "host/files/file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t operations = data[0] % 17;
  if (size < 1 + operations * 5) return 0;
  vemra::fuzz::EnterScratchFolder();
  const std::size_t contentAt = 1 + operations * 5;
  vemra::fuzz::WriteInput(data + contentAt, size - contentAt);

  Brel::FileReader reader;
  if (!reader.Open(vemra::fuzz::kInputName)) return 0;
  std::vector<std::uint8_t> buffer;
  for (std::size_t k = 0; k < operations; ++k) {
    const std::uint8_t kind = data[1 + k * 5];
    std::int32_t argument = 0;
    std::memcpy(&argument, data + 2 + k * 5, 4);
    switch (kind % 4) {
      case 0:
        buffer.resize(static_cast<std::uint32_t>(argument) % (1u << 17));
        reader.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        break;
      case 1: reader.Seek(argument, kind / 4 % 3); break;
      case 2: reader.GetHash(); break;
      case 3:
        reader.Close();
        reader.Open(vemra::fuzz::kInputName);
        break;
    }
    reader.Tell();
    reader.GetSize();
  }
  return 0;
}
