#include "input/script/ime_functions.h"

#include <optional>
#include <string_view>

#include "host/script_api/raw_arguments.h"
#include "input/text/text_entry.h"

namespace Torvan {

namespace {

void SetSlot(HSQUIRRELVM vm, SQInteger table, const char* name) {
  // The value is on top; the key goes beneath it.
  sq_pushstring(vm, name, -1);
  sq_push(vm, -2);
  sq_newslot(vm, table, SQFalse);
  sq_pop(vm, 1);
}

void PushBytes(HSQUIRRELVM vm, const std::string& bytes) {
  sq_pushstring(vm, bytes.data(), static_cast<SQInteger>(bytes.size()));
}

SQInteger GetIMEStateFunction(HSQUIRRELVM vm) {
  if (!HasArgument(vm, 2) || sq_gettype(vm, 2) != OT_TABLE) return 0;
  const Brel::IMEState state = Brel::GetIMEState();
  PushBytes(vm, state.text);
  SetSlot(vm, 2, "text");
  PushBytes(vm, state.composition);
  SetSlot(vm, 2, "composition");
  sq_newarray(vm, 0);
  for (std::uint8_t attribute : state.attributes) {
    sq_pushinteger(vm, attribute);
    sq_arrayappend(vm, -2);
  }
  SetSlot(vm, 2, "attr");
  sq_pushinteger(vm, state.cursor);
  SetSlot(vm, 2, "cursor");
  return 0;
}

SQInteger BeginIMEFunction(HSQUIRRELVM vm) {
  SQBool allow = SQTrue;
  if (HasArgument(vm, 2) && sq_gettype(vm, 2) == OT_BOOL) sq_getbool(vm, 2, &allow);
  const std::optional<std::string_view> allowed = StringArgument(vm, 3);
  Brel::BeginIME(allow != SQFalse, allowed.value_or(std::string_view{}));
  return 0;
}

SQInteger EndIMEFunction(HSQUIRRELVM) {
  Brel::EndIME();
  return 0;
}

SQInteger SetIMETextFunction(HSQUIRRELVM vm) {
  if (!HasArgument(vm, 2) || sq_gettype(vm, 2) != OT_STRING) return 0;
  // The whole string, zero bytes and all: the buffer takes bytes, not a C string.
  const SQChar* text = nullptr;
  sq_getstring(vm, 2, &text);
  Brel::SetIMEText(std::string_view(text, static_cast<std::size_t>(sq_getsize(vm, 2))));
  return 0;
}

SQInteger SetIMECursorFunction(HSQUIRRELVM vm) {
  if (!HasArgument(vm, 2) || sq_gettype(vm, 2) != OT_INTEGER) return 0;
  SQInteger n = 0;
  sq_getinteger(vm, 2, &n);
  Brel::SetIMECursor(static_cast<long long>(n));
  return 0;
}

SQInteger IsFinishedIMEFunction(HSQUIRRELVM vm) {
  sq_pushbool(vm, Brel::IsFinishedIME() ? SQTrue : SQFalse);
  return 1;
}

}  // namespace

void RegisterIMEFunctions(Sqrat::Table& torvan) {
  torvan.SquirrelFunc("GetIMEState", &GetIMEStateFunction)
      .SquirrelFunc("BeginIME", &BeginIMEFunction)
      .SquirrelFunc("EndIME", &EndIMEFunction)
      .SquirrelFunc("SetIMEText", &SetIMETextFunction)
      .SquirrelFunc("SetIMECursor", &SetIMECursorFunction)
      .SquirrelFunc("IsFinishedIME", &IsFinishedIMEFunction);
}

}  // namespace Torvan
