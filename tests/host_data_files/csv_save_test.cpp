#include <gtest/gtest.h>

#include <string>

#include "data_files_fixture.h"
#include "host/data_files/csv_files.h"

namespace {

using Torvan::DataFileStatus;

class SaveCsvTest : public vemra::testing::DataFilesTest {
 protected:
  Torvan::DataFileResult Save(const char* path, const char* data, const char* keys) {
    const SQInteger top = sq_gettop(vm_);
    const Torvan::DataFileResult result = Torvan::SaveCSV(vm_, path, Root(data), Root(keys));
    EXPECT_EQ(sq_gettop(vm_), top);
    return result;
  }
};

TEST_F(SaveCsvTest, WritesAQuotedHeaderThenOneLinePerEntry) {
  Run(R"(
    rows <- { [1] = { name = "a" } };
    names <- ["name"];
    noKeys <- null;
    plain <- { x = [1, 2.5, true, "s", null, false] };
  )");
  ASSERT_TRUE(Save("data/out.csv", "rows", "names").Done());
  EXPECT_EQ(ReadFile("data/out.csv"), "\"key\",\"name\"\r\n1,a\r\n");
  ASSERT_TRUE(Save("data/plain.csv", "plain", "noKeys").Done());
  EXPECT_EQ(ReadFile("data/plain.csv"), "x,1,2.500000,true,s,,false\r\n");
}

TEST_F(SaveCsvTest, EntriesOfTheWrongShapeAreSkipped) {
  Run(R"(
    mixed <- { a = { n = 1, other = 2 }, b = [1], [2.5] = { n = 3 }, c = 4, d = { } };
    names <- ["n", 5];
    empty <- [];
  )");
  ASSERT_TRUE(Save("data/mixed.csv", "mixed", "names").Done());
  const std::string text = ReadFile("data/mixed.csv");
  EXPECT_EQ(text.substr(0, 11), "\"key\",\"n\"\r\n");
  EXPECT_TRUE(text == "\"key\",\"n\"\r\na,1\r\nd,\r\n" || text == "\"key\",\"n\"\r\nd,\r\na,1\r\n") << text;
  // An empty key array writes the header word alone and takes array rows.
  ASSERT_TRUE(Save("data/rows.csv", "mixed", "empty").Done());
  EXPECT_EQ(ReadFile("data/rows.csv"), "\"key\"\r\nb,1\r\n");
}

TEST_F(SaveCsvTest, WhatIsWrittenReadsBackTheSame) {
  Run(R"(
    saved <- {
      r10 = { text = "a,b", lead = "  spaced", sjis = "\x95\x5c\x82\x2c", num = 3, flag = false },
      row2 = { text = "", lead = "x", sjis = "", num = -1, flag = true }
    };
    names <- ["text", "lead", "sjis", "num", "flag"];
    loaded <- {};
  )");
  ASSERT_TRUE(Save("data/back.csv", "saved", "names").Done());
  ASSERT_TRUE(Torvan::LoadCSVtoTable(vm_, "data\\back.csv", Root("loaded")));
  EXPECT_EQ(DescribeRoot("loaded"),
            "{\"r10\"={\"flag\"=\"false\",\"lead\"=\"  "
            "spaced\",\"num\"=\"3\",\"sjis\"=\"\\x95\\x5C\\x82,\",\"text\"=\"a,b\"},"
            "\"row2\"={\"flag\"=\"true\",\"lead\"=\"x\",\"num\"=\"-1\",\"sjis\"=\"\",\"text\"=\"\"}}");
}

TEST_F(SaveCsvTest, CellsTheReaderCannotCarryAreRefusedByName) {
  WriteFile("data/keep.csv", "previous content\r\n");
  const struct {
    const char* script;
    const char* cell;
  } cases[] = {
      {"data <- { a = [\"say \\\"hi\\\"\"] }; keys <- null;", "say \"hi\""},
      {"data <- { a = [\"#1\"] }; keys <- null;", "#1"},
      {"data <- { a = [\"two\\nlines\"] }; keys <- null;", "two\nlines"},
      {"data <- { a = [\"cr\\r\"] }; keys <- null;", "cr\r"},
      {"data <- { a = [\"trailing \"] }; keys <- null;", "trailing "},
      {"data <- { a = [\"tab\\t\"] }; keys <- null;", "tab\t"},
      {"data <- { a = [\"lead\\x82\"] }; keys <- null;", "lead\x82"},
      {"data <- { [\"id#\"] = [1] }; keys <- null;", "id#"},
      {"data <- { a = { n = 1 } }; keys <- [\"n\", \"\"];", ""},
      {"data <- { a = { n = 1 } }; keys <- [\"n\\\"\"];", "n\""},
      {"data <- { [\"\"] = [] }; keys <- null;", ""},
  };
  for (const auto& c : cases) {
    Run(c.script);
    const Torvan::DataFileResult result = Save("data/keep.csv", "data", "keys");
    EXPECT_EQ(result.status, DataFileStatus::Refused) << c.script;
    EXPECT_NE(result.message.find(std::string("'") + c.cell + "'"), std::string::npos) << result.message;
  }
  EXPECT_EQ(ReadFile("data/keep.csv"), "previous content\r\n");
}

TEST_F(SaveCsvTest, BadArgumentsAndPathsOutsideTheGameFolder) {
  Run("data <- { a = [1] }; keys <- null; number <- 5;");
  EXPECT_EQ(Save(nullptr, "data", "keys").status, DataFileStatus::Failed);
  EXPECT_EQ(Save("data/x.csv", "number", "keys").status, DataFileStatus::Failed);
  EXPECT_EQ(Save("missing_folder/x.csv", "data", "keys").status, DataFileStatus::Failed);
  for (const char* path : {"/tmp/x.csv", "data/../../x.csv", "..\\x.csv"}) {
    EXPECT_EQ(Save(path, "data", "keys").status, DataFileStatus::Refused) << path;
  }
  EXPECT_FALSE(FileExists("data/x.csv"));
}

}  // namespace
