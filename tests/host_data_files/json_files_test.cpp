#include "host/data_files/json_files.h"

#include <gtest/gtest.h>

#include <string>

#include "data_files_fixture.h"
#include "host/memory/stack_allocator.h"

namespace {

class JsonFilesTest : public vemra::testing::DataFilesTest {
 protected:
  // Small enough that a large document takes the heap instead.
  void SetUp() override {
    DataFilesTest::SetUp();
    ASSERT_TRUE(Brel::StackAllocator::Initialize(4096));
  }
  void TearDown() override {
    EXPECT_TRUE(Brel::StackAllocator::GetMarks().empty());
    Brel::StackAllocator::Finalize();
    DataFilesTest::TearDown();
  }
  bool Load(const char* path, const char* target) { return Torvan::LoadJSONtoTable(vm_, path, Root(target)); }
};

TEST_F(JsonFilesTest, MembersBecomeScriptValues) {
  WriteFile(
      "data/values.json",
      "{ \"b\": true, \"n\": 3.9, \"neg\": -2.7, \"s\": \"\x83\x41\x83\x43\", \"esc\": \"\\u0041\\n\",\n"
      "  \"arr\": [1, \"x\", [2], {\"k\": null}], \"obj\": {\"z\": 1, \"a\": false}, \"nul\": null,\n"
      "  \"huge\": 1e20, \"tiny\": -1e20 }");
  Run("t <- { keep = 1, b = \"replaced\" };");
  ASSERT_TRUE(Load("data\\values.json", "t"));
  EXPECT_EQ(
      DescribeRoot("t"),
      "{\"arr\"=[1,\"x\",[2],{\"k\"=null}],\"b\"=true,\"esc\"=\"A\\x0A\",\"huge\"=2147483647,\"keep\"=1,"
      "\"n\"=3,"
      "\"neg\"=-2,\"nul\"=null,\"obj\"={\"a\"=false,\"z\"=1},\"s\"=\"\\x83A\\x83C\",\"tiny\"=-2147483648}");
}

TEST_F(JsonFilesTest, InvalidDocumentsAndTargetsGiveFalse) {
  WriteFile("data/broken.json", "{ \"a\": 1, }");
  WriteFile("data/array.json", "[1, 2]");
  WriteFile("data/empty.json", "");
  WriteFile("data/deep.json", "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}");
  // Objects count toward the depth too: nested without end they once recursed until the stack ran out.
  std::string deepObjects;
  for (int i = 0; i < 100000; ++i) deepObjects += "{\"a\":";
  WriteFile("data/deep_objects.json", deepObjects + "1" + std::string(100000, '}'));
  WriteFile("data/range.json", "{\"a\": [1e400]}");
  WriteFile("data/fine.json", "{\"a\":" + std::string(50, '[') + std::string(50, ']') + "}");
  Run("t <- { keep = 1 }; notTable <- [];");
  for (const char* path : {"data\\broken.json", "data\\array.json", "data\\empty.json", "data\\deep.json",
                           "data\\deep_objects.json", "data\\range.json", "data\\missing.json"}) {
    EXPECT_FALSE(Load(path, "t")) << path;
  }
  EXPECT_FALSE(Load("data\\fine.json", "notTable"));
  EXPECT_FALSE(Torvan::LoadJSONtoTable(vm_, nullptr, Root("t")));
  EXPECT_EQ(DescribeRoot("t"), "{\"keep\"=1}");
  EXPECT_TRUE(Load("data\\fine.json", "t"));

  // With no package set: plain files inside the game folder only.
  set_.reset();
  EXPECT_TRUE(Load("data\\fine.json", "t"));
  EXPECT_FALSE(Load((folder_.Path() / "data" / "fine.json").c_str(), "t"));
}

// The reason names the line and shows what follows the fault, but not the rest of a huge line.
TEST_F(JsonFilesTest, TheParseErrorShowsAShortStretchOfItsLine) {
  WriteFile("data/long.json", "{\n\"a\": 1 x" + std::string(200000, 'y') + "\n}");
  WriteFile("data/short.json", "{\"a\": 1 ]\n\"tail\"");
  Run("t <- {}");
  std::string why;
  EXPECT_FALSE(Torvan::LoadJSONtoTable(vm_, "data\\long.json", Root("t"), &why));
  EXPECT_EQ(why, "syntax error at line 2 near: x" + std::string(79, 'y') + "...");
  EXPECT_FALSE(Torvan::LoadJSONtoTable(vm_, "data\\short.json", Root("t"), &why));
  EXPECT_EQ(why, "syntax error at line 1 near: ]");
}

TEST_F(JsonFilesTest, DocumentsLargerThanTheScratchStackStillLoad) {
  std::string members;
  for (int i = 0; i < 1000; ++i)
    members += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  WriteFile("data/large.json", "{" + members + "}");
  Run("t <- {};");
  ASSERT_TRUE(Load("data\\large.json", "t"));
  Run("if (t.len() != 1000 || t.k999 != 999) throw \"wrong content\";");
}

TEST_F(JsonFilesTest, ReadsFromPackages) {
  AddPackage({{"json\\config.json", vemra::testing::TextBytes("{\"level\": 4}")}});
  Run("t <- {};");
  ASSERT_TRUE(Load("json\\config.json", "t"));
  EXPECT_EQ(DescribeRoot("t"), "{\"level\"=4}");
}

}  // namespace
