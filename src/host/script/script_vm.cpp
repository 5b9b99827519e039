#include "host/script/script_vm.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "host/script/script_file_guard.h"
#include "platform/services/debug_output.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

namespace Torvan::ScriptHost {

HSQUIRRELVM CreateVM() {
  sqstd_tune_heap_for_scripts();
  HSQUIRRELVM vm = sq_open(kInitialStackSize);

  sq_pushroottable(vm);
  sqstd_register_iolib(vm);
  sqstd_register_bloblib(vm);
  sqstd_register_mathlib(vm);
  sqstd_register_stringlib(vm);
  // Game scripts never get a shell.
  sqstd_register_systemlib_ex(vm, SQSTD_SYSTEMLIB_NO_SHELL);
  sq_pop(vm, 1);
  GuardScriptFileAccess(vm);

  sq_reservestack(vm, kReservedStackSize);

  sq_setcompilererrorhandler(vm, nullptr);
  sq_enabledebuginfo(vm, SQFalse);
  sq_setprintfunc(vm, nullptr, nullptr);

  sq_newclosure(vm, OnRuntimeError, 0);
  sq_seterrorhandler(vm);

  sq_pushnull(vm);
  sq_setdebughook(vm);
  return vm;
}

namespace {
std::atomic<unsigned long> reportCount{0};
}  // namespace

unsigned long ScriptErrorReportCount() { return reportCount.load(); }

void ReportScriptError(std::string_view message) {
  reportCount.fetch_add(1);
  std::string line = "script error [";
  line.append(message);
  line += "]\n";
  vemra::platform::WriteDebugOutput(line);
}

SQInteger OnRuntimeError(HSQUIRRELVM vm) {
  if (sq_gettop(vm) < 1) return 0;
  const SQChar* message = nullptr;
  if (sq_gettop(vm) >= 2 && SQ_SUCCEEDED(sq_getstring(vm, 2, &message)))
    ReportScriptError(std::string_view(message, static_cast<std::size_t>(sq_getsize(vm, 2))));
  else
    ReportScriptError("unknown");
  return 0;
}

namespace {

constexpr const char* kRule = "================\n";

// Pushes root[name], or null when the root table has no such slot.
void PushRootSlot(HSQUIRRELVM vm, const SQChar* name) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_FAILED(sq_rawget(vm, -2))) sq_pushnull(vm);
  sq_remove(vm, -2);
}

// Pushes element `index` of the container at `container`; false (nothing pushed) when it has none. A
// failed raw get has already popped the key.
bool PushElement(HSQUIRRELVM vm, SQInteger container, SQInteger index) {
  sq_pushinteger(vm, index);
  return SQ_SUCCEEDED(sq_rawget(vm, container));
}

std::string StringOr(HSQUIRRELVM vm, SQInteger idx, const char* fallback) {
  const SQChar* text = nullptr;
  if (SQ_FAILED(sq_getstring(vm, idx, &text))) return fallback;
  return std::string(text, static_cast<std::size_t>(sq_getsize(vm, idx)));
}

}  // namespace

void FormatCallStack(HSQUIRRELVM vm, std::string& text) {
  const SQInteger top = sq_gettop(vm);
  PushRootSlot(vm, "debug_call_stack_file");
  PushRootSlot(vm, "debug_call_stack_name");
  PushRootSlot(vm, "debug_call_stack_line");
  const SQInteger files = top + 1, names = top + 2, lines = top + 3;

  const SQInteger count = std::max<SQInteger>(0, sq_getsize(vm, names));
  if (count >= 1) {
    text += kRule;
    text += "CallStack\n";
  }
  for (SQInteger i = 0; i < count; ++i) {
    const SQInteger entryTop = sq_gettop(vm);
    if (PushElement(vm, names, i) && PushElement(vm, lines, i) && PushElement(vm, files, i)) {
      // A line that is not a number prints as 0 rather than as anything left from another entry.
      SQInteger line = 0;
      if (SQ_FAILED(sq_getinteger(vm, -2, &line))) line = 0;
      text += "Func=" + StringOr(vm, -3, "null") + " ";
      text += ": Line=" + std::to_string(line) + " ";
      text += ": File=" + StringOr(vm, -1, "null") + "\n";
    }
    sq_settop(vm, entryTop);
  }
  text += kRule;
  sq_settop(vm, top);
}

SQInteger ShowCallStack(HSQUIRRELVM vm) {
  std::string text;
  FormatCallStack(vm, text);
  std::printf("%s", text.c_str());
  std::fflush(stdout);
  return 0;
}

SQInteger NewThread(HSQUIRRELVM vm) {
  if (sq_gettop(vm) < 2) return sq_throwerror(vm, "wrong number of parameters");
  // A missing, non-numeric or unusable size gets the default; a huge one is held to the maximum, so a
  // script cannot make the host reserve an absurd stack.
  SQInteger stackSize = kDefaultThreadStackSize;
  SQInteger requested = 0;
  if (sq_gettop(vm) >= 3 && SQ_SUCCEEDED(sq_getinteger(vm, 3, &requested)) && requested > 0)
    stackSize = std::min(requested, kMaxThreadStackSize);

  HSQUIRRELVM thread = sq_newthread(vm, stackSize);
  if (!thread) return sq_throwerror(vm, "cannot create the thread");
  sq_setforeignptr(thread, sq_getforeignptr(vm));
  sq_move(thread, vm, 2);
  return 1;
}

namespace {

void SetRootFunction(HSQUIRRELVM vm, const SQChar* name, SQFUNCTION function) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, function, 0);
  sq_setnativeclosurename(vm, -1, name);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
}

}  // namespace

void RegisterHostFunctions(HSQUIRRELVM vm) {
  SetRootFunction(vm, "NewThread", NewThread);
  SetRootFunction(vm, "ShowCallStack", ShowCallStack);
}

}  // namespace Torvan::ScriptHost
