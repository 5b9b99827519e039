#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "stdlib_vm_fixture.h"

namespace {

bool has_global(HSQUIRRELVM v, const char* name) {
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  bool found = SQ_SUCCEEDED(sq_rawget(v, -2));
  sq_settop(v, 0);
  return found;
}

TEST_F(StdlibVm, RegistersEveryLibraryMember) {
  for (const char* name :
       {"blob",   "stream", "castf2i", "casti2f", "swap2",    "swap4",  "swapfloat",
        "file",   "stdin",  "stdout",  "stderr",  "loadfile", "dofile", "writeclosuretofile",
        "getenv", "system", "clock",   "time",    "date",     "remove", "rename",
        "abs",    "fabs",   "sqrt",    "sin",     "cos",      "tan",    "asin",
        "acos",   "atan",   "atan2",   "exp",     "log",      "log10",  "pow",
        "floor",  "ceil",   "rand",    "srand",   "RAND_MAX", "PI",     "format",
        "strip",  "lstrip", "rstrip",  "split",   "regexp"}) {
    EXPECT_TRUE(has_global(v, name)) << name;
  }
  EXPECT_FALSE(has_global(v, "escape"));  // 3.1 only
}

TEST_F(StdlibVm, SystemLibraryCanLeaveOutTheShell) {
  sq_newtable(v);
  sqstd_register_systemlib_ex(v, SQSTD_SYSTEMLIB_NO_SHELL);
  for (const char* name : {"getenv", "system", "clock", "date"}) {
    sq_pushstring(v, name, -1);
    bool found = SQ_SUCCEEDED(sq_rawget(v, -2));
    if (found) sq_pop(v, 1);
    EXPECT_EQ(found, std::strcmp(name, "system") != 0) << name;
  }
}

// Every writen type, in order, and the little-endian bytes it must leave in the blob.
TEST_F(StdlibVm, BlobByteLayoutOfEveryNumberType) {
  ASSERT_NE(sqstd_createblob(v, 0), nullptr);
  const struct {
    char type;
    bool is_float;
    SQInteger i;
    SQFloat f;
  } writes[] = {{'i', false, 0x01020304, 0}, {'l', false, -2, 0},  {'s', false, -2, 0},
                {'w', false, 65535, 0},      {'c', false, -2, 0},  {'b', false, 254, 0},
                {'f', true, 0, 1.5f},        {'d', true, 0, 2.25f}};
  for (const auto& w : writes) {
    ASSERT_TRUE(SQ_SUCCEEDED(call_method("writen", 2, [&] {
      if (w.is_float)
        sq_pushfloat(v, w.f);
      else
        sq_pushinteger(v, w.i);
      sq_pushinteger(v, w.type);
    }))) << w.type;
    sq_pop(v, 1);
  }
  const unsigned char expected[] = {4,    3, 2, 1,    0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE,
                                    0xFE, 0, 0, 0xC0, 0x3F, 0,    0,    0,    0,    0,    0,    2,    0x40};
  ASSERT_EQ(sqstd_getblobsize(v, -1), static_cast<SQInteger>(sizeof expected));
  SQUserPointer data = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getblob(v, -1, &data)));
  EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char*>(data),
                                       static_cast<unsigned char*>(data) + sizeof expected),
            std::vector<unsigned char>(expected, expected + sizeof expected));

  // Read back from the start: every value survives the round trip.
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("seek", 1, [&] { sq_pushinteger(v, 0); })));
  sq_pop(v, 1);
  const SQInteger ints[] = {0x01020304, -2, -2, 65535, -2, 254};
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(SQ_SUCCEEDED(call_method("readn", 1, [&] { sq_pushinteger(v, writes[k].type); })));
    EXPECT_EQ(top_integer(), ints[k]) << writes[k].type;
    sq_pop(v, 1);
  }
  for (SQFloat want : {1.5f, 2.25f}) {
    char type = want == 1.5f ? 'f' : 'd';
    ASSERT_TRUE(SQ_SUCCEEDED(call_method("readn", 1, [&] { sq_pushinteger(v, type); })));
    SQFloat got = 0;
    sq_getfloat(v, -1, &got);
    EXPECT_EQ(got, want);
    sq_pop(v, 1);
  }
  EXPECT_TRUE(SQ_FAILED(call_method("readn", 1, [&] { sq_pushinteger(v, 'b'); })));
  EXPECT_EQ(last_error(), "io error");
  EXPECT_TRUE(SQ_FAILED(call_method("writen", 2, [&] {
    sq_pushinteger(v, 1);
    sq_pushinteger(v, 'z');
  })));
  EXPECT_EQ(last_error(), "invalid format");
}

TEST_F(StdlibVm, BlobSwapsUnitsInPlace) {
  auto* bytes = static_cast<unsigned char*>(sqstd_createblob(v, 7));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 7; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("swap2")));
  sq_pop(v, 1);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 7), (std::vector<unsigned char>{2, 1, 4, 3, 6, 5, 7}));
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("swap4")));
  sq_pop(v, 1);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 7), (std::vector<unsigned char>{3, 4, 1, 2, 6, 5, 7}));
}

TEST_F(StdlibVm, BlobResizeAndSeekBounds) {
  sqstd_createblob(v, 4);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("resize", 1, [&] { sq_pushinteger(v, 6); })));
  sq_pop(v, 1);
  EXPECT_EQ(sqstd_getblobsize(v, -1), 6);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("seek", 2, [&] {
    sq_pushinteger(v, -1);
    sq_pushinteger(v, 'e');
  })));
  EXPECT_EQ(top_integer(), 0);
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("seek", 1, [&] { sq_pushinteger(v, 7); })));
  EXPECT_EQ(top_integer(), -1);  // outside the blob: no error, -1
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_FAILED(call_method("seek", 2, [&] {
    sq_pushinteger(v, 0);
    sq_pushinteger(v, 'x');
  })));
  EXPECT_EQ(last_error(), "invalid origin");
  EXPECT_TRUE(SQ_FAILED(call_method("resize", 1, [&] { sq_pushinteger(v, -1); })));
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("resize", 1, [&] { sq_pushinteger(v, 2); })));
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("tell")));
  EXPECT_LE(top_integer(), 2);  // the position follows a shrink
}

TEST_F(StdlibVm, BlobConstructorRefusesNegativeSizes) {
  push_global("blob");
  EXPECT_TRUE(SQ_FAILED(call_top(1, [&] { sq_pushinteger(v, -1); })));
  EXPECT_EQ(last_error(), "cannot create blob with negative size");
  EXPECT_EQ(sqstd_createblob(v, -1), nullptr);
  EXPECT_EQ(sqstd_getblobsize(v, -1), -1);  // the class is not a blob
}

TEST_F(StdlibVm, FileStreamsReadWhatWasWritten) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_createfile(v, f, SQTrue)));
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("writen", 2, [&] {
    sq_pushinteger(v, 0x11223344);
    sq_pushinteger(v, 'i');
  })));
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("len")));
  EXPECT_EQ(top_integer(), 4);
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("seek", 1, [&] { sq_pushinteger(v, 0); })));
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("readblob", 1, [&] { sq_pushinteger(v, 100); })));
  EXPECT_EQ(sqstd_getblobsize(v, -1), 4);  // a short read returns what there is
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_FAILED(call_method("readblob", 1, [&] { sq_pushinteger(v, 1); })));
  EXPECT_EQ(last_error(), "no data left to read");
  SQFILE handle = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getfile(v, -1, &handle)));
  EXPECT_EQ(handle, f);
  ASSERT_TRUE(SQ_SUCCEEDED(call_method("close")));
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_FAILED(call_method("len")));
  EXPECT_EQ(last_error(), "the stream is invalid");
  EXPECT_TRUE(SQ_SUCCEEDED(call_method("close")));  // closing twice is harmless
}

TEST_F(StdlibVm, LoadfileReportsAMissingFile) {
  EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(v, "/nonexistent/dir/x.nut", SQFalse)));
  EXPECT_EQ(last_error(), "cannot open the file");
  push_global("file");
  EXPECT_TRUE(SQ_FAILED(call_top(2, [&] {
    sq_pushstring(v, "/nonexistent/dir/x", -1);
    sq_pushstring(v, "r", -1);
  })));
  EXPECT_EQ(last_error(), "cannot open file");
}

TEST_F(StdlibVm, FormatThroughTheCApi) {
  sq_pushstring(v, "%s=%d 0x%04X", -1);
  sq_pushstring(v, "id", -1);
  sq_pushinteger(v, 42);
  sq_pushinteger(v, 255);
  SQInteger len = 0;
  SQChar* out = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_format(v, -4, &len, &out)));
  EXPECT_EQ(std::string(out, len), "id=42 0x00FF");
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_FAILED(sqstd_format(v, -3, &len, &out)));
  EXPECT_EQ(last_error(), "not enough paramters for the given format string");
}

// More arguments than the binding keeps on its stack array: each still reaches its field.
TEST_F(StdlibVm, FormatTakesLongArgumentLists) {
  std::string format, expected;
  for (int n = 0; n < 40; ++n) {
    format += "%d,";
    expected += std::to_string(n * 3) + ",";
  }
  sq_pushstring(v, format.data(), static_cast<SQInteger>(format.size()));
  for (int n = 0; n < 40; ++n) sq_pushinteger(v, n * 3);
  SQInteger len = 0;
  SQChar* out = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_format(v, -41, &len, &out)));
  EXPECT_EQ(std::string(out, len), expected);
}

TEST_F(StdlibVm, SplitKeepsInnerEmptyPieces) {
  const struct {
    const char* text;
    const char* seps;
    std::vector<std::string> pieces;
  } cases[] = {{"a,b;;c", ",;", {"a", "b", "", "c"}},
               {"a,b,", ",", {"a", "b"}},
               {",", ",", {""}},
               {"a,b,,", ",", {"a", "b", ""}},
               {"", ",", {}}};
  for (const auto& c : cases) {
    push_global("split");
    ASSERT_TRUE(SQ_SUCCEEDED(call_top(2, [&] {
      sq_pushstring(v, c.text, -1);
      sq_pushstring(v, c.seps, -1);
    })));
    std::vector<std::string> got;
    for (SQInteger i = 0; i < sq_getsize(v, -1); ++i) {
      sq_pushinteger(v, i);
      sq_get(v, -2);
      const SQChar* s = nullptr;
      sq_getstring(v, -1, &s);
      got.emplace_back(s);
      sq_pop(v, 1);
    }
    EXPECT_EQ(got, c.pieces) << c.text;
    sq_pop(v, 1);
  }
}

TEST(RexApi, SearchAndSubexpressions) {
  const SQChar* error = nullptr;
  EXPECT_EQ(sqstd_rex_compile("(a", &error), nullptr);
  EXPECT_STREQ(error, "expected paren");
  SQRex* rex = sqstd_rex_compile("(\\d+)-(x)?", &error);
  ASSERT_NE(rex, nullptr);
  EXPECT_EQ(sqstd_rex_getsubexpcount(rex), 3);
  const char* text = "ab12-cd";
  const SQChar *begin = nullptr, *end = nullptr;
  ASSERT_TRUE(sqstd_rex_search(rex, text, &begin, &end));
  EXPECT_EQ(begin, text + 2);
  EXPECT_EQ(end, text + 5);
  SQRexMatch m;
  ASSERT_TRUE(sqstd_rex_getsubexp(rex, 1, &m));
  EXPECT_EQ(std::string(m.begin, m.len), "12");
  ASSERT_TRUE(sqstd_rex_getsubexp(rex, 2, &m));
  EXPECT_EQ(m.begin, nullptr);
  EXPECT_FALSE(sqstd_rex_getsubexp(rex, 3, &m));
  EXPECT_FALSE(sqstd_rex_match(rex, text));
  EXPECT_TRUE(sqstd_rex_match(rex, "7-x"));
  EXPECT_TRUE(sqstd_rex_searchrange(rex, text + 3, text + 7, &begin, &end));  // "2-cd"
  EXPECT_EQ(begin, text + 3);
  sqstd_rex_free(rex);
}

}  // namespace
