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

class BodyCursor {
 public:
  BodyCursor(const char* data, std::size_t size) : data_(data), size_(size) {}
  bool U32(std::uint32_t& value) {
    if (size_ - position_ < 4) return false;
    std::memcpy(&value, data_ + position_, 4);
    position_ += 4;
    return true;
  }
  // The next `length` bytes, or false when fewer are left.
  bool Bytes(std::uint32_t length, const char*& out) {
    if (size_ - position_ < length) return false;
    out = data_ + position_;
    position_ += length;
    return true;
  }
  std::size_t Left() const { return size_ - position_; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Counts what a parse will store, so the reader reserves once.
struct CsvCounts {
  std::size_t bytes = 0;
  std::size_t cells = 0;
  std::size_t rows = 0;
  void AddByte(char) { ++bytes; }
  void EndCell() { ++cells; }
  void EndRow() { ++rows; }
};

// Walks a BRCS body, handing cells and rows to `sink`; false when a count or length runs past the
// bytes. Every row costs at least its four-byte count, so a row count beyond that is damage too.
template <typename OnCell, typename OnRow>
bool WalkBinaryBody(const char* data, std::size_t size, OnCell&& cell, OnRow&& row) {
  BodyCursor body(data, size);
  std::uint32_t rowCount = 0;
  if (!body.U32(rowCount) || rowCount > body.Left() / 4) return false;
  for (std::uint32_t r = 0; r < rowCount; ++r) {
    std::uint32_t cellCount = 0;
    if (!body.U32(cellCount) || cellCount > body.Left() / 4) return false;
    for (std::uint32_t c = 0; c < cellCount; ++c) {
      std::uint32_t length = 0;
      const char* bytes = nullptr;
      if (!body.U32(length) || !body.Bytes(length, bytes)) return false;
      cell(bytes, length);
    }
    row();
  }
  return true;
}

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
  packed = {};
  return csv.ParseBinaryBody(body.data(), body.size());
}

}  // namespace

bool IsCsvLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

bool CsvReader::Open(const char* path) { return Open(path, Brel::PackageSet::GetCurrent()); }

bool CsvReader::Open(const char* path, const Brel::PackageSet* set) {
  Clear();
  error_.clear();
  Brel::PackageReader reader;
  if (!OpenDataFile(reader, path, set)) {
    error_ = "cannot open the file";
    return false;
  }
  std::uint32_t magic = 0;
  std::uint32_t expected = 0;
  std::memcpy(&expected, kBinaryCsvMagic, 4);
  if (reader.ReadU32(&magic) && magic == expected) {
    if (ReadBinaryCsv(reader, *this)) return true;
    error_ = "damaged binary CSV file";
    return false;
  }
  reader.Seek(0, 0);
  std::vector<char> text;
  if (!ReadToEnd(reader, text)) {
    error_ = "cannot read the file";
    return false;
  }
  ParseText(text.data(), text.size());
  return true;
}

template <typename Sink>
void CsvReader::ParseTextInto(const char* text, std::size_t size, Sink& sink) {
  std::size_t cellsInRow = 0;
  std::size_t cellLength = 0;
  bool quoted = false;
  auto endCell = [&] {
    sink.EndCell();
    ++cellsInRow;
    cellLength = 0;
  };
  auto endLine = [&] {
    if (cellsInRow != 0 || cellLength != 0) {
      endCell();
      sink.EndRow();
    }
    cellsInRow = 0;
    quoted = false;
  };
  auto add = [&](char byte) {
    sink.AddByte(byte);
    ++cellLength;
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
          add(',');
        } else {
          endCell();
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
        add(static_cast<char>(byte));
        if (IsCsvLeadByte(byte) && i + 1 < size) add(text[++i]);
        ++i;
        break;
    }
  }
  endLine();
}

void CsvReader::ParseText(const char* text, std::size_t size) {
  Clear();
  CsvCounts counts;
  ParseTextInto(text, size, counts);
  Reserve(counts.bytes, counts.cells, counts.rows);
  ParseTextInto(text, size, *this);
}

bool CsvReader::ParseBinaryBody(const char* data, std::size_t size) {
  Clear();
  CsvCounts counts;
  auto countCell = [&counts](const char*, std::uint32_t length) {
    counts.bytes += length;
    ++counts.cells;
  };
  auto countRow = [&counts] { ++counts.rows; };
  if (!WalkBinaryBody(data, size, countCell, countRow)) return false;
  Reserve(counts.bytes, counts.cells, counts.rows);
  auto storeCell = [this](const char* bytes, std::uint32_t length) {
    bytes_.append(bytes, length);
    EndCell();
  };
  auto storeRow = [this] { EndRow(); };
  WalkBinaryBody(data, size, storeCell, storeRow);
  return true;
}

void CsvReader::Clear() {
  bytes_ = {};
  cellEnds_ = {};
  rowEnds_ = {};
  Rewind();
}

void CsvReader::Reserve(std::size_t bytes, std::size_t cells, std::size_t rows) {
  bytes_.reserve(bytes);
  cellEnds_.reserve(cells);
  rowEnds_.reserve(rows);
}

// Trailing spaces and tabs are no part of a cell (leading ones stay).
void CsvReader::EndCell() {
  const std::size_t start = cellEnds_.empty() ? 0 : cellEnds_.back();
  std::size_t end = bytes_.size();
  while (end != start && (bytes_[end - 1] == ' ' || bytes_[end - 1] == '\t')) --end;
  bytes_.resize(end);
  cellEnds_.push_back(static_cast<std::uint32_t>(end));
}

std::string_view CsvReader::Cell(std::size_t row, std::size_t cell) const {
  const std::size_t index = FirstCell(row) + cell;
  const std::uint32_t start = index == 0 ? 0 : cellEnds_[index - 1];
  return std::string_view(bytes_).substr(start, cellEnds_[index] - start);
}

void CsvReader::Rewind() {
  currentRow_ = 0;
  currentCell_ = 0;
}

bool CsvReader::Current(std::string_view& cell) const {
  if (currentRow_ >= RowCount() || currentCell_ >= CellCount(currentRow_)) return false;
  cell = Cell(currentRow_, currentCell_);
  return true;
}

bool CsvReader::NextString(std::string& out) {
  std::string_view cell;
  if (!Current(cell)) {
    out.clear();
    return false;
  }
  out.assign(cell);
  ++currentCell_;
  return true;
}

std::int32_t CsvReader::NextInt() {
  std::string cell;
  return NextString(cell) ? CsvToInt(cell) : 0;
}

bool CsvReader::NextIntCell(std::int32_t& out) {
  std::string cell;
  if (!NextString(cell) || cell.empty()) return false;
  out = CsvToInt(cell);
  return true;
}

double CsvReader::NextFloat() {
  std::string cell;
  return NextString(cell) ? CsvToFloat(cell) : 0.0;
}

bool CsvReader::NextRow() {
  currentCell_ = 0;
  if (currentRow_ + 1 >= RowCount()) {
    currentRow_ = RowCount();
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
  if (reader.RowCount() == 0) return header;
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
