// Registration order and the host-facing loading contract (sqstd_dofile keeps `this` on the stack).
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

namespace {

// Each registration adds to the table on top and leaves the stack as it found it, in any order and
// also when repeated (classes come from the registry the second time).
TEST(StdlibRegistration, LeavesTheTableOnTop) {
  HSQUIRRELVM v = sq_open(256);
  sq_newtable(v);
  using Register = SQRESULT (*)(HSQUIRRELVM);
  const Register all[] = {sqstd_register_iolib,     sqstd_register_bloblib,   sqstd_register_mathlib,
                          sqstd_register_stringlib, sqstd_register_systemlib, sqstd_register_iolib};
  for (Register r : all) {
    EXPECT_TRUE(SQ_SUCCEEDED(r(v)));
    EXPECT_EQ(sq_gettop(v), 1);
    EXPECT_EQ(sq_gettype(v, 1), OT_TABLE);
  }
  sqstd_seterrorhandlers(v);
  EXPECT_EQ(sq_gettop(v), 1);
  sq_close(v);
}

// The engine registers io before blob: readblob must still produce blobs.
TEST(StdlibRegistration, IoWorksWithoutTheBlobLibrary) {
  HSQUIRRELVM v = sq_open(256);
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_register_iolib(v)));
  sq_pop(v, 1);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs("abc", f);
  std::rewind(f);
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_createfile(v, f, SQTrue)));
  sq_pushstring(v, "readblob", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_push(v, -2);
  sq_pushinteger(v, 10);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
  EXPECT_EQ(sqstd_getblobsize(v, -1), 3);
  SQUserPointer data = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getblob(v, -1, &data)));
  EXPECT_EQ(std::string(static_cast<char*>(data), 3), "abc");
  sq_close(v);
}

TEST(StdlibRegistration, DofileRunsWithTheTableOnTopAsThis) {
  char path[] = "/tmp/vemra-sqstd-dofile-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::FILE* f = fdopen(fd, "w");
  std::fputs("return base_value * 2;", f);
  std::fclose(f);

  HSQUIRRELVM v = sq_open(256);
  sq_newtable(v);
  sq_pushstring(v, "base_value", -1);
  sq_pushinteger(v, 21);
  sq_newslot(v, -3, SQFalse);
  const SQInteger top = sq_gettop(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, path, SQTrue, SQFalse)));
  EXPECT_EQ(sq_gettop(v), top + 1);
  SQInteger result = 0;
  sq_getinteger(v, -1, &result);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(sq_gettype(v, -2), OT_TABLE);
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, path, SQFalse, SQFalse)));
  EXPECT_EQ(sq_gettop(v), top);

  // A runtime error leaves the stack as it was.
  f = std::fopen(path, "w");
  std::fputs("return missing_name;", f);
  std::fclose(f);
  EXPECT_TRUE(SQ_FAILED(sqstd_dofile(v, path, SQTrue, SQFalse)));
  EXPECT_EQ(sq_gettop(v), top);
  sq_close(v);
  std::remove(path);
}

}  // namespace
