// The base library: the functions and values every script finds in the root table.
#include <string>

#include "builtins.h"
#include "native_frame.h"
#include "native_support.h"
#include "stack_infos.h"
#include "../vm/type_names.h"

namespace sqbuiltin {
namespace {

// Initial stack of a thread made by newthread(); it grows on demand.
constexpr SQInteger thread_initial_stack_size = 1024;

// array(size [, fill])
SQInteger base_array(HSQUIRRELVM v) {
  const SQInteger size = get_integer_argument(v, 2);
  if (size < 0) return sq_throwerror(v, "negative array size");
  const bool has_fill = sq_gettop(v) >= 3 && sq_gettype(v, 3) != OT_NULL;
  sq_newarray(v, size);
  if (has_fill) {
    for (SQInteger i = 0; i < size; ++i) {
      sq_pushinteger(v, i);
      sq_push(v, 3);
      sq_rawset(v, -3);
    }
  }
  return 1;
}

SQInteger base_seterrorhandler(HSQUIRRELVM v) {
  sq_push(v, 2);
  sq_seterrorhandler(v);
  return 0;
}

SQInteger base_setdebughook(HSQUIRRELVM v) {
  sq_push(v, 2);
  sq_setdebughook(v);
  return 0;
}

// enabledebuginfo(e): any false value (null, false, 0) turns line information off for later compiles.
SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
  SQBool enable = SQFalse;
  sq_tobool(v, 2, &enable);
  sq_enabledebuginfo(v, enable);
  return 0;
}

SQInteger base_callee(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_getcallee(v))) return SQ_ERROR;
  return 1;
}

SQInteger base_getroottable(HSQUIRRELVM v) {
  sq_pushroottable(v);
  return 1;
}

SQInteger base_getconsttable(HSQUIRRELVM v) {
  sq_pushconsttable(v);
  return 1;
}

// setroottable(t) and setconsttable(t) return the table they replace.
SQInteger replace_table(HSQUIRRELVM v, void (*push_current)(HSQUIRRELVM), SQRESULT (*set)(HSQUIRRELVM)) {
  push_current(v);
  sq_push(v, 2);
  if (SQ_FAILED(set(v))) return SQ_ERROR;
  return 1;
}

SQInteger base_setroottable(HSQUIRRELVM v) { return replace_table(v, sq_pushroottable, sq_setroottable); }
SQInteger base_setconsttable(HSQUIRRELVM v) { return replace_table(v, sq_pushconsttable, sq_setconsttable); }

SQInteger base_assert(HSQUIRRELVM v) {
  SQBool holds = SQFalse;
  sq_tobool(v, 2, &holds);
  if (!holds) return sq_throwerror(v, "assertion failed");
  return 0;
}

// print(x) / error(x): x as tostring() gives it, through the host's output function, no newline added.
SQInteger write_with(HSQUIRRELVM v, SQPRINTFUNCTION output) {
  if (SQ_FAILED(sq_tostring(v, 2))) return SQ_ERROR;
  const SQChar* text = nullptr;
  sq_getstring(v, -1, &text);
  if (output != nullptr && text != nullptr) output(v, "%s", text);
  return 0;
}

SQInteger base_print(HSQUIRRELVM v) { return write_with(v, sq_getprintfunc(v)); }
SQInteger base_error(HSQUIRRELVM v) { return write_with(v, sq_geterrorfunc(v)); }

// compilestring(source [, name]): the compiled chunk, not run; a compile error is raised with the
// compiler's description as its message.
SQInteger base_compilestring(HSQUIRRELVM v) {
  const std::string_view source = get_string_argument(v, 2);
  const std::string name = sq_gettop(v) >= 3 ? std::string(get_string_argument(v, 3)) : "unnamedbuffer";
  if (SQ_FAILED(
          sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()), name.c_str(), SQFalse))) {
    return SQ_ERROR;
  }
  return 1;
}

SQInteger base_collectgarbage(HSQUIRRELVM v) {
  sq_pushinteger(v, sq_collectgarbage(v));
  return 1;
}

SQInteger base_resurrectunreachable(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_resurrectunreachable(v))) return SQ_ERROR;
  return 1;
}

// type(x): the type name, without asking _typeof.
bool fast_base_type(SQVM* v, const SQNativeClosure*, Value* args, int32_t, Value& result) {
  result = v->ss->TypeName(args[1]._type);
  return true;
}
constexpr SQFUNCTION base_type = framed_native<fast_base_type>;

// getstackinfos(level): level 0 is getstackinfos itself, 1 its caller, and so on.
SQInteger base_getstackinfos(HSQUIRRELVM v) { return push_stack_infos(v, v, get_integer_argument(v, 2)); }

// newthread(f): an idle thread whose body is f; its stack starts as [f].
SQInteger base_newthread(HSQUIRRELVM v) {
  HSQUIRRELVM thread = sq_newthread(v, thread_initial_stack_size);
  sq_move(thread, v, 2);
  return 1;
}

// suspend([x]): hands the value on top of this frame (x, or `this` when there is none) to whoever
// resumed the thread.
SQInteger base_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

const SQRegFunction base_functions[] = {
    {"array", base_array, -2, ".n"},
    {"seterrorhandler", base_seterrorhandler, 2, ".c|o"},
    {"setdebughook", base_setdebughook, 2, ".c|o"},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"callee", base_callee, -1, nullptr},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, ".t"},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, ".t"},
    {"assert", base_assert, 2, nullptr},
    {"print", base_print, 2, nullptr},
    {"error", base_error, 2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"collectgarbage", base_collectgarbage, -1, nullptr},
    {"resurrectunreachable", base_resurrectunreachable, -1, nullptr},
    {"type", base_type, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const FastForm base_fast_forms[] = {{base_type, fast_base_type}, {nullptr, nullptr}};

void set_integer(HSQUIRRELVM v, const char* name, SQInteger value) {
  sq_pushstring(v, name, -1);
  sq_pushinteger(v, value);
  sq_newslot(v, -3, SQFalse);
}

}  // namespace
}  // namespace sqbuiltin

void sqbuiltin_register_base(HSQUIRRELVM v) {
  using namespace sqbuiltin;
  register_functions(v, base_functions, base_fast_forms);
  sq_pushstring(v, "_version_", -1);
  sq_pushstring(v, SQUIRREL_VERSION, -1);
  sq_newslot(v, -3, SQFalse);
  set_integer(v, "_versionnumber_", SQUIRREL_VERSION_NUMBER);
  set_integer(v, "_intsize_", static_cast<SQInteger>(sizeof(SQInteger)));
  set_integer(v, "_floatsize_", static_cast<SQInteger>(sizeof(SQFloat)));
  set_integer(v, "_charsize_", static_cast<SQInteger>(sizeof(SQChar)));
}
