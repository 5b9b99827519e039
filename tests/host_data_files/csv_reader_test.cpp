#include "host/data_files/csv_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows RowsOf(const Torvan::CsvReader& reader) {
  Rows rows(reader.RowCount());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < reader.CellCount(r); ++c) rows[r].emplace_back(reader.Cell(r, c));
  }
  return rows;
}

Rows Parse(const std::string& text) {
  Torvan::CsvReader reader;
  reader.ParseText(text.data(), text.size());
  return RowsOf(reader);
}

TEST(CsvTextTest, ParsesCellsByTheByteRules) {
  const struct {
    const char* what;
    std::string text;
    Rows rows;
  } cases[] = {
      {"trailing blanks go, leading ones stay", "a, b ,c\t\n  d\n", {{"a", " b", "c"}, {"  d"}}},
      {"a quoted comma is data", "\"x,y\",z\n", {{"x,y", "z"}}},
      {"# ends the line even between quotes", "a,\"b # c\",d\nnext\n", {{"a", "b"}, {"next"}}},
      {"comments and blank lines make no rows", "# comment\n\n\r\nx,\n", {{"x", ""}}},
      {"a doubled quote stores nothing", "say \"\"hi\"\"\n", {{"say hi"}}},
      {"Shift-JIS trail bytes are data",
       "\x82\x2C,b\n\x81\x22x\n\x95\x0A,c\n\x95\x5C\n",
       {{"\x82\x2C", "b"}, {"\x81\x22x"}, {"\x95\x0A", "c"}, {"\x95\x5C"}}},
      {"a line feed inside quotes ends the row", "a\"b\nc\"\n", {{"ab"}, {"c"}}},
      {"a zero byte ends the parse", std::string("a\0b\nc\n", 6), {{"a"}}},
      {"a lead byte at the very end stays alone", "x,\x82", {{"x", "\x82"}}},
      {"carriage returns vanish, no final line feed needed", "a\r\nb\r,c", {{"a"}, {"b", "c"}}},
      {"empty cells", ",,\n", {{"", "", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.rows) << c.what;
}

TEST(CsvTextTest, CursorReadsAdvanceAndGiveEmptyValuesPastTheEnd) {
  Torvan::CsvReader reader;
  const std::string text = "10,x,,3.5\nnext\n";
  reader.ParseText(text.data(), text.size());
  std::string cell;
  std::int32_t number = -1;
  EXPECT_EQ(reader.NextInt(), 10);
  EXPECT_TRUE(reader.NextString(cell));
  EXPECT_EQ(cell, "x");
  EXPECT_FALSE(reader.NextIntCell(number));  // empty, skipped
  EXPECT_DOUBLE_EQ(reader.NextFloat(), 3.5);
  EXPECT_FALSE(reader.NextString(cell));
  EXPECT_EQ(cell, "");
  EXPECT_EQ(reader.NextInt(), 0);
  EXPECT_EQ(reader.NextFloat(), 0.0);
  EXPECT_FALSE(reader.NextIntCell(number));
  ASSERT_TRUE(reader.NextRow());
  EXPECT_TRUE(reader.NextString(cell));
  EXPECT_EQ(cell, "next");
  EXPECT_FALSE(reader.NextRow());
  EXPECT_FALSE(reader.NextString(cell));
  EXPECT_EQ(number, -1);
}

TEST(CsvTextTest, NumberConversions) {
  EXPECT_EQ(Torvan::CsvHexToInt("0x1F"), 31);
  EXPECT_EQ(Torvan::CsvHexToInt("0xffffffff"), -1);
  EXPECT_EQ(Torvan::CsvHexToInt("0x1g2"), 1);
  EXPECT_EQ(Torvan::CsvHexToInt("1F"), 0);
  EXPECT_EQ(Torvan::CsvHexToInt("0X1F"), 0);
  EXPECT_EQ(Torvan::CsvToInt("-12abc"), -12);
  EXPECT_EQ(Torvan::CsvToInt("abc"), 0);
  EXPECT_EQ(Torvan::CsvToInt("99999999999"), INT_MAX);
  EXPECT_EQ(Torvan::CsvToInt("-99999999999"), INT_MIN);
  EXPECT_DOUBLE_EQ(Torvan::CsvToFloat("1.5e1x"), 15.0);
}

TEST(CsvTextTest, HeaderRowsNameAndTypeTheColumns) {
  Torvan::CsvReader reader;
  const std::string text = "KEY,a,b,,ignored\n,skipped\nType,i,s\nkey,c\nrow1,1,2\n";
  reader.ParseText(text.data(), text.size());
  const Torvan::CsvHeader header = Torvan::ParseCsvHeader(reader);
  EXPECT_EQ(header.keys, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(header.types, (std::vector<std::string>{"i", "s"}));
  EXPECT_TRUE(header.Inconsistent());
  ASSERT_TRUE(header.hasData);
  EXPECT_EQ(header.firstId, "row1");
  EXPECT_EQ(reader.NextInt(), 1);

  const std::string onlyHeader = "key,a\n";
  reader.ParseText(onlyHeader.data(), onlyHeader.size());
  EXPECT_FALSE(Torvan::ParseCsvHeader(reader).hasData);
}

TEST(BinaryCsvTest, BodyIsTakenAsStoredAndCheckedAgainstItsBytes) {
  auto u32 = [](std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
  auto cell = [&](const std::string& text) { return u32(static_cast<std::uint32_t>(text.size())) + text; };
  const std::string body = u32(2) + u32(3) + cell("\"q\",#") + cell("pad  ") + cell("") + u32(0);
  Torvan::CsvReader reader;
  ASSERT_TRUE(reader.ParseBinaryBody(body.data(), body.size()));
  EXPECT_EQ(RowsOf(reader), (Rows{{"\"q\",#", "pad", ""}, {}}));

  for (const std::string& damaged :
       {body.substr(0, body.size() - 1), u32(1) + u32(1) + u32(100) + "short", u32(0x7FFFFFFF),
        u32(1) + u32(0x7FFFFFFF) + cell("a"), std::string("\x01"), u32(3) + u32(0) + u32(0)}) {
    EXPECT_FALSE(reader.ParseBinaryBody(damaged.data(), damaged.size()));
    EXPECT_EQ(reader.RowCount(), 0u);
  }
}

// Empty rows once cost a container each; a body of nothing but empty rows must stay about its own
// size and keep every row.
TEST(BinaryCsvTest, ABodyOfEmptyRowsKeepsEveryRow) {
  const std::uint32_t rows = (Torvan::kMaxBinaryCsvSize - 4) / 4;
  std::string body(std::size_t(rows) * 4 + 4, '\0');
  std::memcpy(body.data(), &rows, 4);
  Torvan::CsvReader reader;
  ASSERT_TRUE(reader.ParseBinaryBody(body.data(), body.size()));
  ASSERT_EQ(reader.RowCount(), rows);
  EXPECT_EQ(reader.CellCount(rows - 1), 0u);
  std::string cell = "x";
  EXPECT_FALSE(reader.NextString(cell));
  EXPECT_EQ(cell, "");
  EXPECT_TRUE(reader.NextRow());
}

}  // namespace
