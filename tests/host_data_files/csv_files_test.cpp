#include "host/data_files/csv_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "data_files_fixture.h"

namespace {

using vemra::testing::TextBytes;

std::string U32(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// A "BRCS" file of `rows`.
std::string BinaryCsv(const std::vector<std::vector<std::string>>& rows) {
  std::string body = U32(static_cast<std::uint32_t>(rows.size()));
  for (const auto& row : rows) {
    body += U32(static_cast<std::uint32_t>(row.size()));
    for (const auto& cell : row) body += U32(static_cast<std::uint32_t>(cell.size())) + cell;
  }
  uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(body.data()),
           static_cast<uLong>(body.size()));
  packed.resize(packedSize);
  return std::string("BRCS\x01", 5) + U32(static_cast<std::uint32_t>(packed.size())) +
         U32(static_cast<std::uint32_t>(body.size())) + packed;
}

class CsvFilesTest : public vemra::testing::DataFilesTest {
 protected:
  bool ToTable(const std::string& file, const char* target) {
    return Torvan::LoadCSVtoTable(vm_, file.c_str(), Root(target));
  }
  bool ToArray(const std::string& file, const char* target) {
    return Torvan::LoadCSVtoArray(vm_, file.c_str(), Root(target));
  }
  // LoadCSV's result, described ("null" when it pushed null).
  std::string LoadRows(const char* path) {
    const SQInteger top = sq_gettop(vm_);
    Torvan::LoadCSV(vm_, path);
    EXPECT_EQ(sq_gettop(vm_), top + 1);
    HSQOBJECT result;
    sq_getstackobj(vm_, -1, &result);
    const std::string text = Describe(result);
    sq_settop(vm_, top);
    return text;
  }
};

TEST_F(CsvFilesTest, TypedColumnsLoadIntoTheTableUnderIntegerIds) {
  WriteFile("data/typed.csv",
            "key,a,b,c,d,e\r\n"
            "type,i,s,b,f,h\r\n"
            "# item list\r\n"
            "10,5,abc,true,1.5,0x1F,beyond the keys\r\n"
            "11,7\r\n"
            ",1,2\r\n"
            "x,3,\r\n");
  Run("t <- { keep = 1, [11] = \"replaced\" };");
  ASSERT_TRUE(ToTable("data\\typed.csv", "t"));
  EXPECT_EQ(DescribeRoot("t"),
            "{\"keep\"=1,"
            "0={\"a\"=3,\"b\"=\"\",\"c\"=false,\"d\"=0f,\"e\"=0},"  // a non-numeric id reads as 0
            "10={\"a\"=5,\"b\"=\"abc\",\"c\"=true,\"d\"=1.5f,\"e\"=31},"
            "11={\"a\"=7,\"b\"=\"\",\"c\"=false,\"d\"=0f,\"e\"=0}}");
}

TEST_F(CsvFilesTest, TheFirstDataRowChoosesStringIdsAndMissingListsChooseTheValueShape) {
  WriteFile("data/names.csv", "key,v\nabc,1\n10,2\n,3\n");
  WriteFile("data/plain.csv", "1,a,b\n2,c\n3\n");
  Run("named <- {}; plain <- {};");
  ASSERT_TRUE(ToTable("data\\names.csv", "named"));
  ASSERT_TRUE(ToTable("data\\plain.csv", "plain"));
  EXPECT_EQ(DescribeRoot("named"), "{\"10\"={\"v\"=\"2\"},\"abc\"={\"v\"=\"1\"}}");
  EXPECT_EQ(DescribeRoot("plain"), "{1=[\"a\",\"b\"],2=[\"c\"],3=[]}");
}

TEST_F(CsvFilesTest, RefusedFilesAndTargetsLeaveTheTargetAlone) {
  WriteFile("data/mismatch.csv", "key,a,b\ntype,i\n1,2,3\n");
  WriteFile("data/header.csv", "key,a\ntype,i\n");
  Run("t <- { keep = 1 }; a <- [1]; notTable <- [];");
  EXPECT_FALSE(ToTable("data\\mismatch.csv", "t"));
  EXPECT_FALSE(ToArray("data\\mismatch.csv", "a"));
  EXPECT_FALSE(ToTable("data\\missing.csv", "t"));
  EXPECT_FALSE(ToTable("data\\header.csv", "notTable"));
  EXPECT_FALSE(ToArray("data\\header.csv", "t"));
  EXPECT_EQ(DescribeRoot("t"), "{\"keep\"=1}");
  EXPECT_EQ(DescribeRoot("a"), "[1]");
  EXPECT_TRUE(ToTable("data\\header.csv", "t"));  // no data rows: nothing added
  EXPECT_EQ(DescribeRoot("t"), "{\"keep\"=1}");
}

TEST_F(CsvFilesTest, ArraysAreEmptiedAndFilledInFileOrder) {
  WriteFile("data/list.csv", "key,n,flag\ntype,i,b\nb,2,t\n,9,t\na,1,x\n");
  WriteFile("data/plain.csv", "z,1\ny,2,3\n");
  Run("list <- [\"old\", \"old\"]; plain <- [];");
  ASSERT_TRUE(ToArray("data\\list.csv", "list"));
  ASSERT_TRUE(ToArray("data\\plain.csv", "plain"));
  EXPECT_EQ(DescribeRoot("list"), "[{\"flag\"=true,\"n\"=2},{\"flag\"=false,\"n\"=1}]");
  EXPECT_EQ(DescribeRoot("plain"), "[[\"1\"],[\"2\",\"3\"]]");
}

TEST_F(CsvFilesTest, LoadCsvGivesEveryRowAsStrings) {
  WriteFile("data/all.csv", "key,a\ntype,i\n1,\"x,y\"\n");
  EXPECT_EQ(LoadRows("data\\all.csv"), "[[\"key\",\"a\"],[\"type\",\"i\"],[\"1\",\"x,y\"]]");
  EXPECT_EQ(LoadRows("data\\missing.csv"), "null");
  EXPECT_EQ(LoadRows(nullptr), "null");
  // Only registered loose folders reach the disk.
  WriteFile("outside.csv", "1,2\n");
  EXPECT_EQ(LoadRows("outside.csv"), "null");

  // With no package set the files are plain, but still only inside the game folder.
  set_.reset();
  EXPECT_EQ(LoadRows("outside.csv"), "[[\"1\",\"2\"]]");
  EXPECT_EQ(LoadRows((folder_.Path() / "outside.csv").c_str()), "null");
  EXPECT_EQ(LoadRows("data\\..\\outside.csv"), "null");
}

TEST_F(CsvFilesTest, PackagesHoldTextAndBinaryFiles) {
  AddPackage({{"csv\\text.csv", TextBytes("key,name\n7,\x83\x5C\x83\x74\x83\x67\n")},
              {"csv\\binary.csv", TextBytes(BinaryCsv({{"key", "name"}, {"7", "a,\"b\"  "}, {"8", "#c"}}))}});
  Run("text <- {}; binary <- {};");
  ASSERT_TRUE(ToTable("csv\\text.csv", "text"));
  ASSERT_TRUE(ToTable("csv\\binary.csv", "binary"));
  EXPECT_EQ(DescribeRoot("text"), "{7={\"name\"=\"\\x83\\x5C\\x83t\\x83g\"}}");
  EXPECT_EQ(DescribeRoot("binary"), "{7={\"name\"=\"a,\\x22b\\x22\"},8={\"name\"=\"#c\"}}");
}

TEST_F(CsvFilesTest, DamagedBinaryFilesFail) {
  const std::string good = BinaryCsv({{"1", "a"}});
  std::string wrongSize = good;
  wrongSize[9] = static_cast<char>(wrongSize[9] + 1);  // U one byte larger than the stream gives
  std::string hugeSize = good;
  hugeSize.replace(9, 4, U32(0x7FFFFFFF));
  std::string longPacked = good;
  longPacked.replace(5, 4, U32(1000));
  for (const std::string& damaged :
       {wrongSize, hugeSize, longPacked, good.substr(0, good.size() - 2), good.substr(0, 7)}) {
    WriteFile("data/bad.csv", damaged);
    EXPECT_EQ(LoadRows("data\\bad.csv"), "null");
  }
  WriteFile("data/good.csv", good);
  EXPECT_EQ(LoadRows("data\\good.csv"), "[[\"1\",\"a\"]]");
}

}  // namespace
