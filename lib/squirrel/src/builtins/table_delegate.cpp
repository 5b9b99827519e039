// Default delegate of tables. Methods that change the table return null, as 3.0 does.
#include "delegate_tables.h"
#include "native_frame.h"
#include "native_support.h"

namespace sqbuiltin {
namespace {

bool fast_table_len(SQVM*, const SQNativeClosure*, Value* args, int32_t, Value& result) {
  result = Value(SQInteger(args[0]._unVal.pTable->count));
  return true;
}
constexpr SQFUNCTION table_len = framed_native<fast_table_len>;

SQInteger table_rawset(HSQUIRRELVM v) {
  if (sq_gettype(v, 2) == OT_NULL) return sq_throwerror(v, "null key");
  sq_push(v, 2);
  sq_push(v, 3);
  if (SQ_FAILED(sq_rawset(v, 1))) return SQ_ERROR;
  return 0;
}

// rawdelete(key): the removed value, or null when the key was missing.
SQInteger table_rawdelete(HSQUIRRELVM v) {
  sq_push(v, 2);
  if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue))) return 0;
  return 1;
}

// setdelegate(table or null) returns the table itself; a delegate cycle is refused by the VM.
SQInteger table_setdelegate(HSQUIRRELVM v) {
  sq_push(v, 2);
  if (SQ_FAILED(sq_setdelegate(v, 1))) return SQ_ERROR;
  sq_push(v, 1);
  return 1;
}

SQInteger table_getdelegate(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_getdelegate(v, 1))) return SQ_ERROR;
  return 1;
}

}  // namespace

const SQRegFunction table_delegate[] = {
    {"len", table_len, 1, "t"},
    {"rawget", method_rawget, 2, "t"},
    {"rawset", table_rawset, 3, "t"},
    {"rawdelete", table_rawdelete, 2, "t"},
    {"rawin", method_rawin, 2, "t"},
    {"weakref", method_weakref, 1, nullptr},
    {"tostring", method_tostring, 1, nullptr},
    {"clear", method_clear, 1, "t"},
    {"setdelegate", table_setdelegate, 2, "t t|o"},
    {"getdelegate", table_getdelegate, 1, "t"},
    {nullptr, nullptr, 0, nullptr},
};

const FastForm table_fast_forms[] = {{table_len, fast_table_len}, {nullptr, nullptr}};

}  // namespace sqbuiltin
