#include "host/data_files/csv_reader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/package/package_reader.h"
#include "host/data_files/reader_bytes.h"
#include "host/files/zlib_buffer.h"
#include "platform/files/shift_jis_bytes.h"

namespace Torvan {

namespace {

void StripTrailingBlanks(std::string& cell) {
  std::size_t end = cell.size();
  while (end != 0 && (cell[end - 1] == ' ' || cell[end - 1] == '\t')) --end;
  cell.resize(end);
}

class BodyCursor {
 public:
  BodyCursor(const char* data, std::size_t size) : data_(data), size_(size) {}
  bool U32(std::uint32_t& value) {
    if (size_ - position_ < 4) return false;
    std::memcpy(&value, data_ + position_, 4);
    position_ += 4;
    return true;
  }
  bool Bytes(std::uint32_t length, std::string& out) {
    if (size_ - position_ < length) return false;
    out.assign(data_ + position_, length);
    position_ += length;
    return true;
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

bool ReadBinaryCsv(Brel::PackageReader& reader, CsvReader& csv) {
  std::uint8_t ignored = 0;
  std::uint32_t packedSize = 0;
  std::uint32_t bodySize = 0;
  if (!reader.ReadU8(&ignored) || !reader.ReadU32(&packedSize) || !reader.ReadU32(&bodySize)) return false;
  if (bodySize == 0 || bodySize > kMaxBinaryCsvSize || packedSize > reader.GetSize() - reader.Tell())
    return false;
  std::vector<char> packed(packedSize);
  if (!ReadExactly(reader, packed.data(), packedSize)) return false;
  std::vector<char> body(bodySize);
  if (Brel::ZUncompress(packed.data(), packedSize, body.data(), bodySize) != bodySize) return false;
  return csv.ParseBinaryBody(body.data(), body.size());
}

}  // namespace

bool IsCsvLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

bool CsvReader::Open(const char* path) { return Open(path, Brel::PackageSet::GetCurrent()); }

bool CsvReader::Open(const char* path, const Brel::PackageSet* set) {
  rows_.clear();
  Rewind();
  Brel::PackageReader reader;
  if (!OpenDataFile(reader, path, set)) return false;
  std::uint32_t magic = 0;
  std::uint32_t expected = 0;
  std::memcpy(&expected, kBinaryCsvMagic, 4);
  if (reader.ReadU32(&magic) && magic == expected) return ReadBinaryCsv(reader, *this);
  reader.Seek(0, 0);
  std::vector<char> text;
  if (!ReadToEnd(reader, text)) return false;
  ParseText(text.data(), text.size());
  return true;
}

void CsvReader::ParseText(const char* text, std::size_t size) {
  rows_.clear();
  Row row;
  std::string cell;
  bool quoted = false;
  auto endLine = [&] {
    if (!row.empty() || !cell.empty()) {
      row.push_back(std::move(cell));
      rows_.push_back(std::move(row));
    }
    row.clear();
    cell.clear();
    quoted = false;
  };
  auto skipUntil = [&](std::size_t i, char stop) {
    while (i < size && text[i] != stop && text[i] != '\0') ++i;
    return i;
  };

  std::size_t i = 0;
  while (i < size) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\0') break;
    switch (byte) {
      case '\n':
        endLine();
        ++i;
        break;
      case '\r': ++i; break;
      case '"':
        quoted = !quoted;
        ++i;
        break;
      case ',':
        if (quoted) {
          cell += ',';
        } else {
          row.push_back(std::move(cell));
          cell.clear();
        }
        ++i;
        break;
      case '#':
        i = quoted ? skipUntil(i + 1, '"') : i + 1;
        if (i < size && text[i] == '"') ++i;
        i = skipUntil(i, '\n');
        endLine();
        break;
      default:
        cell += static_cast<char>(byte);
        if (IsCsvLeadByte(byte) && i + 1 < size) cell += text[++i];
        ++i;
        break;
    }
  }
  endLine();
  Finish();
}

bool CsvReader::ParseBinaryBody(const char* data, std::size_t size) {
  rows_.clear();
  BodyCursor body(data, size);
  std::uint32_t rowCount = 0;
  bool complete = body.U32(rowCount);
  for (std::uint32_t r = 0; complete && r < rowCount; ++r) {
    std::uint32_t cellCount = 0;
    complete = body.U32(cellCount);
    Row row;
    for (std::uint32_t c = 0; complete && c < cellCount; ++c) {
      std::uint32_t length = 0;
      std::string cell;
      complete = body.U32(length) && body.Bytes(length, cell);
      row.push_back(std::move(cell));
    }
    rows_.push_back(std::move(row));
  }
  if (!complete) rows_.clear();
  Finish();
  return complete;
}

void CsvReader::Finish() {
  for (Row& row : rows_) {
    for (std::string& cell : row) StripTrailingBlanks(cell);
  }
  Rewind();
}

void CsvReader::Rewind() {
  currentRow_ = 0;
  currentCell_ = 0;
}

const std::string* CsvReader::Current() const {
  if (currentRow_ >= rows_.size() || currentCell_ >= rows_[currentRow_].size()) return nullptr;
  return &rows_[currentRow_][currentCell_];
}

bool CsvReader::NextString(std::string& out) {
  const std::string* cell = Current();
  if (cell == nullptr) {
    out.clear();
    return false;
  }
  out = *cell;
  ++currentCell_;
  return true;
}

std::int32_t CsvReader::NextInt() {
  const std::string* cell = Current();
  if (cell == nullptr) return 0;
  ++currentCell_;
  return CsvToInt(*cell);
}

bool CsvReader::NextIntCell(std::int32_t& out) {
  const std::string* cell = Current();
  if (cell == nullptr) return false;
  ++currentCell_;
  if (cell->empty()) return false;
  out = CsvToInt(*cell);
  return true;
}

double CsvReader::NextFloat() {
  const std::string* cell = Current();
  if (cell == nullptr) return 0.0;
  ++currentCell_;
  return CsvToFloat(*cell);
}

bool CsvReader::NextRow() {
  currentCell_ = 0;
  if (currentRow_ + 1 >= rows_.size()) {
    currentRow_ = rows_.size();
    return false;
  }
  ++currentRow_;
  return true;
}

std::int32_t CsvToInt(const std::string& cell) {
  const long long value = std::strtoll(cell.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

double CsvToFloat(const std::string& cell) { return std::strtod(cell.c_str(), nullptr); }

std::int32_t CsvHexToInt(const std::string& cell) {
  if (cell.size() < 2 || cell[0] != '0' || cell[1] != 'x') return 0;
  std::uint32_t value = 0;
  for (std::size_t i = 2; i < cell.size(); ++i) {
    const char c = cell[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    value = (value << 4) | digit;
  }
  return static_cast<std::int32_t>(value);
}

CsvHeader ParseCsvHeader(CsvReader& reader) {
  CsvHeader header;
  reader.Rewind();
  if (reader.Rows().empty()) return header;
  auto appendNames = [&reader](std::vector<std::string>& names) {
    std::string cell;
    while (reader.NextString(cell) && !cell.empty()) names.push_back(cell);
  };
  do {
    std::string first;
    reader.NextString(first);
    if (vemra::platform::ShiftJisEqualsIgnoringCase(first, "key")) {
      appendNames(header.keys);
    } else if (vemra::platform::ShiftJisEqualsIgnoringCase(first, "type")) {
      appendNames(header.types);
    } else if (!first.empty()) {
      header.hasData = true;
      header.firstId = std::move(first);
      return header;
    }
  } while (reader.NextRow());
  return header;
}

}  // namespace Torvan
