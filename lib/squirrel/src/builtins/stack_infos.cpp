#include "stack_infos.h"

namespace sqbuiltin {
namespace {

// Sets key -> the value on top of the stack in the table just below it; pops the value.
void set_slot_from_top(HSQUIRRELVM v, const char* key) {
  sq_pushstring(v, key, -1);
  sq_push(v, -2);
  sq_newslot(v, -4, SQFalse);
  sq_pop(v, 1);
}

}  // namespace

SQInteger push_stack_infos(HSQUIRRELVM v, HSQUIRRELVM target, SQInteger level) {
  if (level < 0) return 0;
  SQStackInfos infos;
  if (SQ_FAILED(sq_stackinfos(target, level, &infos))) return 0;
  sq_newtable(v);
  sq_pushstring(v, infos.funcname != nullptr ? infos.funcname : "unknown", -1);
  set_slot_from_top(v, "func");
  sq_pushstring(v, infos.source != nullptr ? infos.source : "NATIVE", -1);
  set_slot_from_top(v, "src");
  sq_pushinteger(v, infos.line);
  set_slot_from_top(v, "line");

  sq_newtable(v);
  const auto unsigned_level = static_cast<SQUnsignedInteger>(level);
  for (SQUnsignedInteger i = 0;; ++i) {
    const SQChar* name = sq_getlocal(target, unsigned_level, i);
    if (name == nullptr) break;
    if (target != v) {
      sq_move(v, target, -1);
      sq_pop(target, 1);
    }
    set_slot_from_top(v, name);
  }
  set_slot_from_top(v, "locals");
  return 1;
}

}  // namespace sqbuiltin
