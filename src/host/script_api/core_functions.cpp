#include "host/script_api/core_functions.h"

#include <exception>
#include <string>

#include "host/files/cp932_text.h"
#include "host/data_files/csv_files.h"
#include "host/data_files/data_file_result.h"
#include "host/data_files/json_files.h"
#include "host/script_api/raw_arguments.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_file.h"
#include "host/script_api/script_folder_functions.h"
#include "host/script_api/script_profile_functions.h"
#include "host/script/script_vm.h"
#include "host/data_files/table_files.h"
#include "host/script_api/value_classes.h"
#include "platform/services/debug_output.h"
#include "platform/system/clock.h"
#include "platform/services/login_name.h"
#include "platform/window/clipboard.h"
#include "sqrat/exception.h"

namespace Torvan {

namespace {

// ---- plain functions -----------------------------------------------------------------------------

// One debug-output line (and so one line of the log) per failed data-file call: the function, the path
// and the reason, which the script's false or null cannot carry.
void ReportDataFileFailure(const char* function, const char* path, const std::string& why) {
  std::string line = function;
  line += ": ";
  line += path != nullptr ? path : "(no path)";
  line += ": ";
  line += why.empty() ? "failed" : why;
  line += '\n';
  vemra::platform::WriteDebugOutput(line);
}

// Done / Failed as the result; Refused as the script error. Both are reported.
bool ScriptResult(const char* function, const char* path, const DataFileResult& result) {
  if (!result.Done()) ReportDataFileFailure(function, path, result.message);
  if (result.status == DataFileStatus::Refused) throw Sqrat::Exception(result.message);
  return result.Done();
}

// A loader that says why in its last argument.
template <typename Load>
bool Reported(const char* function, const char* path, Load&& load) {
  std::string why;
  const bool done = load(&why);
  if (!done) ReportDataFileFailure(function, path, why);
  return done;
}

bool CompileFileFunction(const char* path, Sqrat::Object env) {
  return CompileFile(env.GetVM(), path, env.GetObject());
}

bool MountSaveData() { return true; }
void UnmountSaveData() {}

bool LoadCSVtoArrayFunction(const char* path, Sqrat::Object array) {
  return Reported("LoadCSVtoArray", path, [&](std::string* why) {
    return LoadCSVtoArray(array.GetVM(), path, array.GetObject(), why);
  });
}
bool LoadCSVtoTableFunction(const char* path, Sqrat::Object table) {
  return Reported("LoadCSVtoTable", path, [&](std::string* why) {
    return LoadCSVtoTable(table.GetVM(), path, table.GetObject(), why);
  });
}
bool LoadJSONtoTableFunction(const char* path, Sqrat::Object table) {
  return Reported("LoadJSONtoTable", path, [&](std::string* why) {
    return LoadJSONtoTable(table.GetVM(), path, table.GetObject(), why);
  });
}
bool SaveCSVFunction(const char* path, Sqrat::Object data, Sqrat::Object keys) {
  return ScriptResult("SaveCSV", path, SaveCSV(data.GetVM(), path, data.GetObject(), keys.GetObject()));
}
bool LoadTableFunction(const char* path, Sqrat::Object table) {
  return ScriptResult("LoadTable", path, LoadTable(table.GetVM(), path, table.GetObject()));
}
bool LoadTableExFunction(const char* path, Sqrat::Object table, bool usePackage) {
  return ScriptResult("LoadTableEx", path, LoadTableEx(table.GetVM(), path, table.GetObject(), usePackage));
}
bool SaveTableFunction(const char* path, Sqrat::Object table) {
  return ScriptResult("SaveTable", path, SaveTable(table.GetVM(), path, table.GetObject()));
}

// ---- raw functions -------------------------------------------------------------------------------

SQInteger LoadCSVFunction(HSQUIRRELVM vm) {
  const std::optional<std::string_view> path = StringArgument(vm, 2);
  if (!path) {
    sq_pushnull(vm);
    return 1;
  }
  const std::string name(*path);
  Reported("LoadCSV", name.c_str(), [&](std::string* why) { return LoadCSV(vm, name.c_str(), why); });
  return 1;
}

// Free variable (the last stack slot): a weak reference to the `torvan` table.
SQInteger BindClassFunction(HSQUIRRELVM vm) {
  if (SQ_FAILED(sq_getweakrefval(vm, sq_gettop(vm)))) return 0;
  if (sq_gettype(vm, -1) != OT_TABLE) return 0;
  HSQOBJECT torvan;
  sq_getstackobj(vm, -1, &torvan);
  try {
    RegisterValueClasses(Sqrat::Table(torvan, vm));
  } catch (const std::exception& e) {
    return sq_throwerror(vm, e.what());
  }
  return 0;
}

SQInteger UpdateFunction(HSQUIRRELVM) {
  UpdateFromScript();
  return 0;
}

// Stores the argument (absent: null, which empties the slot) and returns it.
template <void (*Store)(HSQOBJECT)>
SQInteger StoreFunction(HSQUIRRELVM vm) {
  HSQOBJECT closure;
  sq_resetobject(&closure);
  if (HasArgument(vm, 2)) sq_getstackobj(vm, 2, &closure);
  Store(closure);
  sq_pushobject(vm, closure);
  return 1;
}

SQInteger TimeGetTimeFunction(HSQUIRRELVM vm) {
  sq_pushinteger(vm, static_cast<SQInteger>(vemra::platform::TickCountMs()));
  return 1;
}

void PushString(HSQUIRRELVM vm, const std::string& text) {
  sq_pushstring(vm, text.data(), static_cast<SQInteger>(text.size()));
}

// BindClass as a raw native with the table's weak reference as its one free variable.
void AddBindClass(Sqrat::Table& torvan) {
  HSQUIRRELVM vm = torvan.GetVM();
  const SQInteger top = sq_gettop(vm);
  torvan.Push();
  sq_pushstring(vm, "BindClass", -1);
  sq_weakref(vm, top + 1);
  sq_newclosure(vm, BindClassFunction, 1);
  sq_setnativeclosurename(vm, -1, "BindClass");
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

SQInteger ScriptGetRefCount(HSQUIRRELVM vm) {
  SQInteger count = 0;
  if (HasArgument(vm, 2)) {
    switch (sq_gettype(vm, 2)) {
      case OT_ARRAY:
      case OT_CLOSURE:
      case OT_TABLE:
      case OT_INSTANCE: {
        HSQOBJECT value;
        sq_getstackobj(vm, 2, &value);
        count = static_cast<SQInteger>(sq_getrefcount(vm, &value));
        break;
      }
      default: break;
    }
  }
  sq_pushinteger(vm, count);
  return 1;
}

SQInteger ScriptGetClipboardString(HSQUIRRELVM vm) {
  PushString(vm, Utf8ToCp932Lossy(vemra::platform::ClipboardText()));
  return 1;
}

SQInteger ScriptGetUserName(HSQUIRRELVM vm) {
  PushString(vm, Utf8ToCp932Lossy(vemra::platform::LoginName()));
  return 1;
}

}  // namespace

void RegisterCoreFunctions(Sqrat::Table torvan) {
  torvan.Func("CompileFile", &CompileFileFunction);
  ScriptHost::RegisterHostFunctions(torvan.GetVM());
  torvan.Func("MountSaveData", &MountSaveData)
      .Func("UnmountSaveData", &UnmountSaveData)
      .Func("LoadCSVtoArray", &LoadCSVtoArrayFunction)
      .Func("LoadCSVtoTable", &LoadCSVtoTableFunction)
      .Func("LoadJSONtoTable", &LoadJSONtoTableFunction)
      .SquirrelFunc("LoadCSV", &LoadCSVFunction)
      .Func("SaveCSV", &SaveCSVFunction)
      .Func("LoadTable", &LoadTableFunction)
      .Func("LoadTableEx", &LoadTableExFunction)
      .Func("SaveTable", &SaveTableFunction)
      .SquirrelFunc("GetRefCount", &ScriptGetRefCount);
  AddBindClass(torvan);
  torvan.SquirrelFunc("Update", &UpdateFunction)
      .SquirrelFunc("SetUpdateFunction", &StoreFunction<SetUpdateFunction>)
      .SquirrelFunc("SetTerminateFunction", &StoreFunction<SetTerminateFunction>)
      .SquirrelFunc("GetUserName", &ScriptGetUserName)
      .SquirrelFunc("GetClipboardString", &ScriptGetClipboardString)
      .SquirrelFunc("timeGetTime", &TimeGetTimeFunction)
      .SquirrelFunc("GetPrivateProfileInt", &ScriptGetPrivateProfileInt)
      .SquirrelFunc("GetPrivateProfileString", &ScriptGetPrivateProfileString)
      .SquirrelFunc("CreateDirectory", &ScriptCreateDirectory)
      .SquirrelFunc("EnumFile", &ScriptEnumFile)
      .SquirrelFunc("RegisterResourceDirectory", &ScriptRegisterResourceDirectory);
}

}  // namespace Torvan
