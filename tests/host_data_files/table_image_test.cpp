#include "host/data_files/table_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data_files_fixture.h"
#include "host/data_files/byte_buffer.h"
#include "image_bytes.h"

namespace {

using vemra::testing::ImageBytes;
using namespace vemra::testing;  // tag constants

class TableImageTest : public vemra::testing::DataFilesTest {
 protected:
  std::string Image(const HSQOBJECT& container) {
    Torvan::ByteBuffer out;
    const SQInteger top = sq_gettop(vm_);
    EXPECT_TRUE(Torvan::WriteTableImage(out, vm_, container));
    EXPECT_EQ(sq_gettop(vm_), top);
    return std::string(out.Bytes().data(), static_cast<std::size_t>(out.GetPosition()));
  }
  bool Read(const std::string& image, const HSQOBJECT& container) {
    Torvan::ByteBuffer in(image.data(), image.size());
    const SQInteger top = sq_gettop(vm_);
    const bool read = Torvan::ReadTableImage(in, vm_, container);
    EXPECT_EQ(sq_gettop(vm_), top);
    return read;
  }
  // Root slot `name` = user data holding `bytes`, its type tag `tag`.
  void MakeUserData(const char* name, const std::string& bytes, std::uintptr_t tag) {
    sq_pushroottable(vm_);
    sq_pushstring(vm_, name, -1);
    void* data = sq_newuserdata(vm_, static_cast<SQUnsignedInteger>(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    sq_settypetag(vm_, -1, reinterpret_cast<SQUserPointer>(tag));
    sq_newslot(vm_, -3, SQFalse);
    sq_poptop(vm_);
  }
};

TEST_F(TableImageTest, EveryValueTypeAndNestedContainersComeBack) {
  MakeUserData("ud", std::string("AB\0C", 4), 0xDEADBEEF);
  Run(R"(
    t <- { i = 1, f = 2.5, b = true, no = false, s = "x", n = null, fn = function() {},
           arr = [1, [2, 3], { k = "v" }, null], nested = { deep = { x = -7 } }, empty = {}, none = [],
           big = 2147483647, small = -2147483648, u = ud };
    t[5] <- "five";
    t[-3] <- 0.125;
    t[1.5] <- "float keys are lost";
    t[true] <- "so are bool keys";
    copy <- {};
  )");
  ASSERT_TRUE(Read(Image(Root("t")), Root("copy")));
  // Null and function values are written as their tag alone and come back absent; user data comes
  // back with its real size as the type tag.
  EXPECT_EQ(
      DescribeRoot("copy"),
      "{\"arr\"=[1,[2,3],{\"k\"=\"v\"},null],\"b\"=true,\"big\"=2147483647,\"empty\"={},\"f\"=2.5f,\"i\"=1,"
      "\"nested\"={\"deep\"={\"x\"=-7}},\"no\"=false,\"none\"=[],\"s\"=\"x\",\"small\"=-2147483648,"
      "\"u\"=ud(tag 4)\"AB\\x00C\",-3=0.125f,5=\"five\"}");
}

TEST_F(TableImageTest, StringsKeepZeroBytesAndShiftJis) {
  sq_pushroottable(vm_);
  sq_pushstring(vm_, "t", -1);
  sq_newtable(vm_);
  const std::string key("\x95\x5C\x00k", 4);
  const std::string value("\x83\x41\x00\x82\xA0", 5);
  sq_pushstring(vm_, key.data(), 4);
  sq_pushstring(vm_, value.data(), 5);
  sq_newslot(vm_, -3, SQFalse);
  sq_newslot(vm_, -3, SQFalse);
  sq_poptop(vm_);
  Run("copy <- {};");
  ASSERT_TRUE(Read(Image(Root("t")), Root("copy")));
  EXPECT_EQ(DescribeRoot("copy"), "{\"\\x95\\x5C\\x00k\"=\"\\x83A\\x00\\x82\\xA0\"}");
}

TEST_F(TableImageTest, ByteLayoutMatchesHandBuiltImages) {
  MakeUserData("ud", "abc", 0x7FFF0000);
  Run(R"(
    emptyTable <- {};
    arrayValue <- { v = [true, null] };
    emptyArray <- { e = [] };
    scalars <- { [7] = -2, f = 1.0 };
    lostKey <- { [1.5] = 1 };
    userData <- { u = ud };
    topArray <- ["s"];
  )");
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"emptyTable", ImageBytes().U32(kEnd).Bytes()},
      {"arrayValue", ImageBytes()
                         .U32(kString)
                         .Str("v")
                         .U32(kArray)
                         .U32(2)
                         .U32(kInt)
                         .U32(0)
                         .U32(kBool)
                         .U8(1)
                         .U32(kInt)
                         .U32(1)
                         .U32(kEnd)  // the null element: its tag, no bytes
                         .U32(kEnd)
                         .U32(kEnd)
                         .Bytes()},
      {"emptyArray", ImageBytes().U32(kString).Str("e").U32(kArray).U32(0).U32(kEnd).Bytes()},
      {"lostKey", ImageBytes().U32(kEnd).Bytes()},
      // The real size (3), not the type tag, is the length.
      {"userData", ImageBytes().U32(kString).Str("u").U32(kUserData).Str("abc").U32(kEnd).Bytes()},
      {"topArray", ImageBytes().U32(kInt).U32(0).U32(kString).Str("s").U32(kEnd).Bytes()},
  };
  for (const auto& c : cases) EXPECT_EQ(Image(Root(c.name)), c.expected) << c.name;

  // Two keys: either iteration order is a valid image.
  const std::string seven = ImageBytes().U32(kInt).U32(7).U32(kInt).U32(0xFFFFFFFE).Bytes();
  const std::string f = ImageBytes().U32(kString).Str("f").U32(kFloat).U32(0x3F800000).Bytes();
  const std::string image = Image(Root("scalars"));
  EXPECT_TRUE(image == seven + f + ImageBytes().U32(kEnd).Bytes() ||
              image == f + seven + ImageBytes().U32(kEnd).Bytes());

  // A value that is not a container is written as the end tag alone.
  HSQOBJECT integer;
  integer._type = OT_INTEGER;
  integer._unVal.nInteger = 3;
  EXPECT_EQ(Image(integer), ImageBytes().U32(kEnd).Bytes());
}

TEST_F(TableImageTest, LoadingMergesIntoWhatTheTargetHolds) {
  Run(R"(
    target <- { keep = "k", over = 1, sub = { a = 1, b = 2 }, arr = [9, 9, 9, 9, 9], grow = [7], was = { x = 1 } };
    source <- { over = "two", sub = { b = 3, c = 4 }, arr = [1, 2], grow = [1, 2, 3], was = [5] };
  )");
  ASSERT_TRUE(Read(Image(Root("source")), Root("target")));
  EXPECT_EQ(DescribeRoot("target"),
            "{\"arr\"=[1,2,9,9,9],\"grow\"=[1,2,3],\"keep\"=\"k\",\"over\"=\"two\",\"sub\"={\"a\"=1,\"b\"=3,"
            "\"c\"=4},"
            "\"was\"=[5]}");

  // An array target keeps the elements beyond the image and drops indices it does not have.
  Run("longer <- [0, 0, 0]; shorter <- []; pair <- [10, 20];");
  const std::string pair = Image(Root("pair"));
  ASSERT_TRUE(Read(pair, Root("longer")));
  ASSERT_TRUE(Read(pair, Root("shorter")));
  EXPECT_EQ(DescribeRoot("longer"), "[10,20,0]");
  EXPECT_EQ(DescribeRoot("shorter"), "[]");
}

TEST_F(TableImageTest, WriterFailsOnCyclesAndDepthButNotOnSharing) {
  Run(R"(
    self <- {}; self.me <- self;
    viaArray <- { list = [] }; viaArray.list.append(viaArray);
    shared <- { x = 1 }; twice <- { a = shared, b = [shared] };
    function chain(depth) { local t = {}; local top = t; for (local i = 1; i < depth; i++) { t.n <- {}; t = t.n; } return top; }
    deepest <- chain(128);
    tooDeep <- chain(129);
  )");
  for (const char* name : {"self", "viaArray", "tooDeep"}) {
    Torvan::ByteBuffer out;
    const SQInteger top = sq_gettop(vm_);
    EXPECT_FALSE(Torvan::WriteTableImage(out, vm_, Root(name))) << name;
    EXPECT_EQ(sq_gettop(vm_), top) << name;
  }
  // A string that alone would pass the size limit.
  const std::string huge(Torvan::kMaxTableImageSize, 'x');
  sq_pushroottable(vm_);
  sq_pushstring(vm_, "huge", -1);
  sq_newtable(vm_);
  sq_pushstring(vm_, "s", -1);
  sq_pushstring(vm_, huge.data(), static_cast<SQInteger>(huge.size()));
  sq_newslot(vm_, -3, SQFalse);
  sq_newslot(vm_, -3, SQFalse);
  sq_poptop(vm_);
  Torvan::ByteBuffer out;
  EXPECT_FALSE(Torvan::WriteTableImage(out, vm_, Root("huge")));
  EXPECT_LT(out.Bytes().size(), 4096u);

  Run("copy <- {}; deepCopy <- {};");
  ASSERT_TRUE(Read(Image(Root("twice")), Root("copy")));
  EXPECT_EQ(DescribeRoot("copy"), "{\"a\"={\"x\"=1},\"b\"=[{\"x\"=1}]}");
  EXPECT_TRUE(Read(Image(Root("deepest")), Root("deepCopy")));
}

TEST_F(TableImageTest, DamagedImagesChangeNothing) {
  Run(R"(source <- { s = "text", a = [1, { t = true }], f = 0.5 }; target <- { keep = 1 };)");
  const std::string image = Image(Root("source"));
  for (std::size_t length = 0; length < image.size(); ++length) {
    EXPECT_FALSE(Read(image.substr(0, length), Root("target"))) << "prefix of " << length << " bytes";
  }

  auto nested = [](int depth) {
    ImageBytes bytes;
    for (int i = 1; i < depth; ++i) bytes.U32(kString).Str("n").U32(kTable);
    for (int i = 0; i < depth; ++i) bytes.U32(kEnd);
    return bytes.Bytes();
  };
  const struct {
    const char* what;
    std::string image;
  } damaged[] = {
      {"key length past the end",
       ImageBytes().U32(kString).U32(0xFFFFFFFF).Raw("k").U32(kInt).U32(1).U32(kEnd).Bytes()},
      {"string length past the end",
       ImageBytes().U32(kString).Str("k").U32(kString).U32(100).Raw("short").U32(kEnd).Bytes()},
      {"user data length past the end",
       ImageBytes().U32(kInt).U32(0).U32(kUserData).U32(0x7FFFFFFF).U32(kEnd).Bytes()},
      {"array count beyond its elements", ImageBytes()
                                              .U32(kString)
                                              .Str("a")
                                              .U32(kArray)
                                              .U32(5)
                                              .U32(kInt)
                                              .U32(0)
                                              .U32(kInt)
                                              .U32(1)
                                              .U32(kEnd)
                                              .U32(kEnd)
                                              .Bytes()},
      {"huge array count",
       ImageBytes().U32(kString).Str("a").U32(kArray).U32(0x7FFFFFFF).U32(kEnd).U32(kEnd).Bytes()},
      {"missing end tag", ImageBytes().U32(kString).Str("k").U32(kInt).U32(1).Bytes()},
      {"nested deeper than the limit", nested(Torvan::kMaxTableImageDepth + 1)},
  };
  for (const auto& d : damaged) EXPECT_FALSE(Read(d.image, Root("target"))) << d.what;
  EXPECT_EQ(DescribeRoot("target"), "{\"keep\"=1}");

  Run("deep <- {};");
  EXPECT_TRUE(Read(nested(Torvan::kMaxTableImageDepth), Root("deep")));
}

TEST_F(TableImageTest, UnknownValueTagsDropTheirEntryAndZeroTailsAreIgnored) {
  Run("target <- {};");
  const std::string image = ImageBytes()
                                .U32(kString)
                                .Str("skipped")
                                .U32(0x00000800)  // a user pointer: no bytes
                                .U32(kString)
                                .Str("kept")
                                .U32(kInt)
                                .U32(42)
                                .U32(kEnd)
                                .Bytes();
  // As a file buffer leaves it: the image followed by zero bytes.
  Torvan::ByteBuffer in((image + std::string(64, '\0')).data(), image.size() + 64);
  ASSERT_TRUE(Torvan::ReadTableImage(in, vm_, Root("target")));
  EXPECT_EQ(in.GetPosition(), static_cast<std::int32_t>(image.size()));
  EXPECT_EQ(DescribeRoot("target"), "{\"kept\"=42}");

  // A target that is not a container is refused.
  HSQOBJECT integer;
  integer._type = OT_INTEGER;
  integer._unVal.nInteger = 3;
  EXPECT_FALSE(Read(image, integer));
}

TEST(ByteBufferTest, GrowsToTwiceItsSizePlusTheAccessAndReadsZerosPastTheData) {
  Torvan::ByteBuffer out;
  out.WriteU32(0x04030201);
  EXPECT_EQ(out.Bytes().size(), 4u);  // 2 * 0 + 4
  out.WriteBool(true);
  EXPECT_EQ(out.Bytes().size(), 9u);  // 2 * 4 + 1
  EXPECT_EQ(out.GetPosition(), 5);

  Torvan::ByteBuffer in("ab", 2);
  char bytes[4] = {1, 1, 1, 1};
  in.Read(bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string("ab\0\0", 4));
  EXPECT_EQ(in.Bytes().size(), 8u);  // 2 * 2 + 4
  EXPECT_EQ(in.ReadU32(), 0u);
  EXPECT_EQ(in.GetPosition(), 8);
}

}  // namespace
