#pragma once

// Torvan::CsvReader: the cells of a CSV data file, read through the current package set, with a cursor.
//
// Text files are parsed byte by byte (see ParseText). Binary files are "BRCS", little-endian:
//   0  "BRCS"   4  u8 (ignored)   5  u32 packed size P   9  u32 unpacked size U
//   13 P bytes: a zlib stream that inflates to exactly U bytes:
//      u32 row count; per row u32 cell count; per cell u32 length and the bytes (taken as stored).
// In both forms trailing spaces and tabs are stripped from every cell (leading ones stay).
//
// Cursor reads return the current cell and move to the next; past the end of the row or of the rows
// they give "", 0, 0.0 or false.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/package/package_set.h"

namespace Torvan {

inline constexpr char kBinaryCsvMagic[4] = {'B', 'R', 'C', 'S'};
// Largest unpacked BRCS body accepted.
inline constexpr std::uint32_t kMaxBinaryCsvSize = 64u << 20;

class CsvReader {
 public:
  // Through the current package set (see OpenDataFile: with no set, only names inside the game
  // folder). False when the file cannot be opened or a BRCS file is damaged; Error() says which.
  bool Open(const char* path);
  bool Open(const char* path, const Brel::PackageSet* set);
  const std::string& Error() const { return error_; }

  // Text rules, with a quote flag that is off at the start of each line:
  //   NUL or LF  ends the row (added when it has cells or the current cell is not empty); NUL also
  //              ends the parse. CR is ignored everywhere.
  //   "          toggles the quote flag and is not stored (a doubled quote stores nothing).
  //   ,          inside quotes a character, otherwise ends the cell.
  //   #          a comment: inside quotes first skip to the closing quote, then skip to the end of
  //              the line; the row so far is ended as at a line end.
  //   0x81-0x9F, 0xE0-0xFF  a Shift-JIS lead byte: stored with the byte after it, uninterpreted
  //              (a lead byte that is the last byte of the text is stored alone).
  //   anything else is stored.
  void ParseText(const char* text, std::size_t size);
  // The unpacked BRCS body; false (no rows) when a count or a length runs past the bytes.
  bool ParseBinaryBody(const char* data, std::size_t size);

  bool NextString(std::string& out);  // false (and "") past the end of the row
  std::int32_t NextInt();
  bool NextIntCell(std::int32_t& out);  // false for an empty cell, which is skipped
  double NextFloat();
  bool NextRow();  // to the first cell of the next row; false at the last row
  void Rewind();

  std::size_t RowCount() const { return rowEnds_.size(); }
  std::size_t CellCount(std::size_t row) const { return rowEnds_[row] - FirstCell(row); }
  std::string_view Cell(std::size_t row, std::size_t cell) const;

 private:
  // Every cell's bytes lie one after another in bytes_; cellEnds_[k] is where cell k ends (it starts
  // where cell k - 1 ends), and rowEnds_[r] is the cell after row r's last. A cell thus costs four
  // bytes beside its text and a row four more, however many rows are empty, and parsing counts first
  // and reserves once, so a file's rows never cost more than a small multiple of its bytes.
  std::uint32_t FirstCell(std::size_t row) const { return row == 0 ? 0 : rowEnds_[row - 1]; }
  bool Current(std::string_view& cell) const;
  void Clear();
  void AddByte(char byte) { bytes_.push_back(byte); }
  void EndCell();
  void EndRow() { rowEnds_.push_back(static_cast<std::uint32_t>(cellEnds_.size())); }
  void Reserve(std::size_t bytes, std::size_t cells, std::size_t rows);
  // Runs the text rules, handing bytes, cell ends and row ends to `sink` (this reader, or a counter).
  template <typename Sink>
  static void ParseTextInto(const char* text, std::size_t size, Sink& sink);

  std::string bytes_;
  std::vector<std::uint32_t> cellEnds_;
  std::vector<std::uint32_t> rowEnds_;
  std::size_t currentRow_ = 0;
  std::size_t currentCell_ = 0;
  std::string error_;
};

// The bytes the reader takes as the first of a two-byte character: 0x81-0x9F and 0xE0-0xFF.
bool IsCsvLeadByte(unsigned char byte);

// `atoi` with a 32-bit result (out-of-range values clamp) and `atof`.
std::int32_t CsvToInt(const std::string& cell);
double CsvToFloat(const std::string& cell);
// A cell starting with 0x: the hex digits after it accumulated into 32 bits (stopping at the first
// other character); any other cell gives 0.
std::int32_t CsvHexToInt(const std::string& cell);

// Header rows: `key` rows append column names, `type` rows append column types (both up to the first
// empty cell; the word compared ignoring case), rows with an empty first cell are skipped, and any
// other first cell is the first data row's id. Column i names data cell i + 1.
struct CsvHeader {
  std::vector<std::string> keys;
  std::vector<std::string> types;
  bool hasData = false;
  std::string firstId;  // of the first data row; the cursor is then on that row's second cell

  // Both lists given with different lengths: the loaders refuse such a file.
  bool Inconsistent() const { return !keys.empty() && !types.empty() && keys.size() != types.size(); }
};
CsvHeader ParseCsvHeader(CsvReader& reader);

}  // namespace Torvan
