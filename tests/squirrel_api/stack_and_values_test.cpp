// Stack effects and value round trips of the C API.
#include "vm_fixture.h"

using sqtest::VmTest;

TEST_F(VmTest, StackOperationsFollowIndexRules) {
  EXPECT_EQ(sq_gettop(v), 0);
  sq_pushinteger(v, 1);
  sq_pushfloat(v, 2.5f);
  sq_pushstring(v, "abc", -1);
  sq_pushbool(v, SQTrue);
  sq_pushnull(v);
  EXPECT_EQ(sq_gettop(v), 5);
  EXPECT_EQ(sq_gettype(v, 1), OT_INTEGER);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  EXPECT_EQ(sq_gettype(v, -3), OT_STRING);
  sq_remove(v, 2);  // drop the float; the rest shifts down
  EXPECT_EQ(sq_gettop(v), 4);
  EXPECT_EQ(sq_gettype(v, 2), OT_STRING);
  sq_push(v, 1);
  SQInteger i = 0;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &i)));
  EXPECT_EQ(i, 1);
  sq_settop(v, 7);
  EXPECT_EQ(sq_gettop(v), 7);
  EXPECT_EQ(sq_gettype(v, 7), OT_NULL);
  sq_pop(v, 6);
  EXPECT_EQ(sq_gettop(v), 1);
  sq_poptop(v);
  EXPECT_EQ(sq_gettop(v), 0);
}

TEST_F(VmTest, ScalarGettersConvertNumbersAndRejectOtherTypes) {
  sq_pushfloat(v, 2.75f);
  SQInteger i = 0;
  SQFloat f = 0;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &i)));
  EXPECT_EQ(i, 2);
  sq_pushinteger(v, 7);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getfloat(v, -1, &f)));
  EXPECT_EQ(f, 7.0f);
  sq_pushstring(v, "x", -1);
  EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, -1, &i)));
  SQBool b;
  EXPECT_TRUE(SQ_FAILED(sq_getbool(v, -1, &b)));
  sq_tobool(v, -1, &b);
  EXPECT_EQ(b, SQTrue);  // any string is true
  const SQChar* s;
  EXPECT_TRUE(SQ_FAILED(sq_getstring(v, 1, &s)));
}

TEST_F(VmTest, StringsAreBinarySafeAndInterned) {
  const char data[] = {'a', 0, 'b'};
  sq_pushstring(v, data, 3);
  EXPECT_EQ(sq_getsize(v, -1), 3);
  sq_pushstring(v, data, 3);
  HSQOBJECT a, b;
  sq_getstackobj(v, -1, &a);
  sq_getstackobj(v, -2, &b);
  EXPECT_EQ(a._unVal.pString, b._unVal.pString);
  EXPECT_EQ(sq_gethash(v, -1), sq_gethash(v, -2));
  sq_pushstring(v, "a", -1);
  EXPECT_NE(sq_gethash(v, -1), sq_gethash(v, -2));
}

TEST_F(VmTest, TableSlotsAndIteration) {
  sq_newtable(v);
  for (int k = 0; k < 20; k++) {
    sq_pushinteger(v, k);
    sq_pushinteger(v, k * 10);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
  }
  EXPECT_EQ(sq_gettop(v), 1);
  EXPECT_EQ(sq_getsize(v, -1), 20);
  sq_pushinteger(v, 7);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  SQInteger val;
  sq_getinteger(v, -1, &val);
  EXPECT_EQ(val, 70);
  sq_pop(v, 1);
  // sq_set never creates a slot.
  sq_pushinteger(v, 99);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_set(v, -3)));
  EXPECT_EQ(sq_gettop(v), 1);
  // Iterate: every key once, values match.
  int seen = 0, sum = 0;
  sq_pushnull(v);
  while (SQ_SUCCEEDED(sq_next(v, -2))) {
    SQInteger k, x;
    sq_getinteger(v, -2, &k);
    sq_getinteger(v, -1, &x);
    EXPECT_EQ(x, k * 10);
    sum += k;
    seen++;
    sq_pop(v, 2);
  }
  sq_pop(v, 1);
  EXPECT_EQ(seen, 20);
  EXPECT_EQ(sum, 190);
  // Deleting pops the key even on failure.
  sq_pushinteger(v, 500);
  EXPECT_TRUE(SQ_FAILED(sq_deleteslot(v, -2, SQFalse)));
  EXPECT_EQ(sq_gettop(v), 1);
  sq_pushinteger(v, 3);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_deleteslot(v, -2, SQTrue)));
  sq_getinteger(v, -1, &val);
  EXPECT_EQ(val, 30);
  EXPECT_EQ(sq_getsize(v, -2), 19);
}

TEST_F(VmTest, NullKeysAreRejected) {
  sq_newtable(v);
  sq_pushnull(v);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_newslot(v, -3, SQFalse)));
  EXPECT_EQ(LastError(), "null cannot be used as index");
  EXPECT_EQ(sq_gettop(v), 1);
}

TEST_F(VmTest, ArrayOperations) {
  sq_newarray(v, 0);
  for (int k = 0; k < 5; k++) {
    sq_pushinteger(v, k);
    sq_arrayappend(v, -2);
  }
  EXPECT_EQ(sq_getsize(v, -1), 5);
  sq_pushinteger(v, 42);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayinsert(v, -2, 0)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayremove(v, -1, 5)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayreverse(v, -1)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arraypop(v, -1, SQTrue)));
  SQInteger x;
  sq_getinteger(v, -1, &x);
  EXPECT_EQ(x, 42);
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_arrayremove(v, -1, 10)));
  EXPECT_TRUE(SQ_FAILED(sq_arrayresize(v, -1, -1)));
  EXPECT_TRUE(SQ_FAILED(sq_arrayresize(v, -1, 0x7fffffff)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayresize(v, -1, 2)));
  sq_pushinteger(v, 0);
  sq_get(v, -2);
  sq_getinteger(v, -1, &x);
  EXPECT_EQ(x, 3);  // [0 1 2 3] reversed is [3 2 1 0]
  sq_pop(v, 1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_clear(v, -1)));
  EXPECT_TRUE(SQ_FAILED(sq_arraypop(v, -1, SQFalse)));
}

TEST_F(VmTest, CompareFollowsLanguageRules) {
  sq_pushinteger(v, 1);
  sq_pushfloat(v, 2.0f);
  EXPECT_GT(sq_cmp(v), 0);  // -1 (2.0) > -2 (1)
  sq_pushstring(v, "a", -1);
  sq_reseterror(v);
  sq_cmp(v);  // "a" against 2.0 cannot be compared; the error is left for the caller
  EXPECT_EQ(LastError(), "comparison between 'a' and '2'");
}

TEST_F(VmTest, WeakrefOfScalarIsTheValueItself) {
  sq_pushinteger(v, 5);
  sq_weakref(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_INTEGER);
  sq_newtable(v);
  sq_weakref(v, -1);
  EXPECT_EQ(sq_gettype(v, -1), OT_WEAKREF);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getweakrefval(v, -1)));
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  sq_pop(v, 1);
  sq_remove(v, -2);  // drop the table: the weakref now points to nothing
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getweakrefval(v, -1)));
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
}

TEST_F(VmTest, VersionAndTypeCodes) {
  EXPECT_EQ(sq_getversion(), 306);
  EXPECT_EQ(OT_NULL, 0x01000001);
  EXPECT_EQ(OT_TABLE, 0x0A000020);
  EXPECT_EQ(OT_INSTANCE, 0x0A008000);
  EXPECT_EQ(sizeof(void*), sizeof(SQUserPointer));
  int marker = 0;
  sq_pushuserpointer(v, &marker);
  SQUserPointer p = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getuserpointer(v, -1, &p)));
  EXPECT_EQ(p, &marker);  // full 64-bit pointer survives
}
