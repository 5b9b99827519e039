#include "host/script_api/sq_file_reader.h"

#include <cstring>

#include "host/files/byte_order.h"
#include "host/script/game_folder_guard.h"

namespace Torvan {

namespace {

// Lead bytes as the tokenizer takes them: the whole range 0xE0 to 0xFF, not only the valid leads.
bool IsTokenLeadByte(std::uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

}  // namespace

bool SqFileReader::Open(const char* name) { return Brel::PackageReader::Open(name, nullptr); }

bool SqFileReader::OpenPlain(const char* path) {
  RequireGameFolderPath("FileReader.Open", path);
  if (Open(path)) return true;
  Close();
  return false;
}

// The package set keeps loose files inside its registered folders itself.
bool SqFileReader::OpenFromPackage(const char* path) {
  if (Brel::PackageReader::Open(path)) return true;
  Close();
  return false;
}

std::uint32_t SqFileReader::ReadWord(std::uint32_t width) {
  std::uint8_t bytes[4] = {};
  // A failed open may leave the last file's size behind: a closed reader reads nothing.
  if (!IsOpen()) return 0;
  Read(bytes, width);
  return Brel::LoadU32(bytes);  // the bytes past `width` stay zero
}

std::int32_t SqFileReader::ReadInt() { return static_cast<std::int32_t>(ReadWord(4)); }

float SqFileReader::ReadFloat() {
  const std::uint32_t word = ReadWord(4);
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

bool SqFileReader::ReadBool() { return ReadWord(1) != 0; }

std::string SqFileReader::ReadString() {
  std::string text;
  if (!IsOpen() || !Brel::PackageReader::ReadString(text)) return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string SqFileReader::fgets(const char* delimiters) {
  std::string token;
  if (!IsOpen()) return token;
  bool noSingleByteYet = true;
  std::uint8_t byte = 0;
  while (ReadU8(&byte)) {
    if (IsTokenLeadByte(byte)) {
      token.push_back(static_cast<char>(byte));
      if (!ReadU8(&byte)) break;
      token.push_back(static_cast<char>(byte));
      continue;
    }
    // Delimiters are compared as signed characters, so only 0x01 to 0x7F can end a token.
    if (!noSingleByteYet) {
      for (const char* d = delimiters; *d != '\0'; ++d)
        if (static_cast<int>(static_cast<signed char>(*d)) == static_cast<int>(byte)) return token;
    }
    token.push_back(static_cast<char>(byte));
    noSingleByteYet = false;
  }
  return token;
}

}  // namespace Torvan
