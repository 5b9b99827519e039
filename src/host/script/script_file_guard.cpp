#include "host/script/script_file_guard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/game_folder_paths.h"
#include "host/files/program_files.h"
#include "platform/files/file_names.h"

namespace Torvan::ScriptHost {

namespace {

// What a guarded function does with its path arguments.
enum class Access {
  Read,   // loadfile, dofile
  Write,  // writeclosuretofile, remove, rename: every path is written
  Open,   // the file constructor: written when its mode writes ("w", "a" or "+")
};

bool ModeWrites(HSQUIRRELVM vm, SQInteger index, SQInteger top) {
  const SQChar* mode = nullptr;
  if (index >= top || SQ_FAILED(sq_getstring(vm, index, &mode))) return false;
  const std::string_view text(mode, static_cast<std::size_t>(sq_getsize(vm, index)));
  return text.find_first_of("wa+") != std::string_view::npos;
}

// Stack of a call: 1 `this`, 2..n the arguments, then the free variable (the original function).
template <Access kAccess>
SQInteger GuardedFileFunction(HSQUIRRELVM vm) {
  const SQInteger original = sq_gettop(vm);
  const bool writes = kAccess == Access::Write || (kAccess == Access::Open && ModeWrites(vm, 3, original));
  std::vector<std::optional<std::string>> nativePaths(static_cast<std::size_t>(original));
  for (SQInteger i = 2; i < original; ++i) {
    // The file constructor's second argument is its mode, not a path.
    if (kAccess == Access::Open && i != 2) break;
    const SQChar* text = nullptr;
    if (SQ_FAILED(sq_getstring(vm, i, &text))) continue;
    const std::string path(text, static_cast<std::size_t>(sq_getsize(vm, i)));
    if (!Brel::IsGameFolderPath(path)) {
      const std::string message = "path refused (absolute or with '..'): " + path;
      return sq_throwerror(vm, message.c_str());
    }
    nativePaths[static_cast<std::size_t>(i)] = vemra::platform::ResolveEngineName(path);
    if (!writes) continue;
    SQStackInfos info{};
    const char* operation = "file";
    if (kAccess != Access::Open && SQ_SUCCEEDED(sq_stackinfos(vm, 0, &info)) && info.funcname)
      operation = info.funcname;
    if (const std::optional<std::string> refusal = Brel::ProgramFileRefusal(operation, path))
      return sq_throwerror(vm, refusal->c_str());
  }
  sq_push(vm, original);
  for (SQInteger i = 1; i < original; ++i) {
    const std::optional<std::string>& native = nativePaths[static_cast<std::size_t>(i)];
    if (native && !native->empty())
      sq_pushstring(vm, native->data(), static_cast<SQInteger>(native->size()));
    else
      sq_push(vm, i);
  }
  // The error, if any, is raised once, by this native's own failure.
  if (SQ_FAILED(sq_call(vm, original - 1, SQTrue, SQFalse))) return SQ_ERROR;
  return 1;
}

// The guards made so far, as keys of a registry table: registering the library again reuses its cached
// `file` class, whose constructor must not be guarded twice (each guard converts the path once more).
constexpr const SQChar* kGuardsKey = "vemra.file_guards";

void PushGuardSet(HSQUIRRELVM vm) {
  sq_pushregistrytable(vm);
  const SQInteger registry = sq_gettop(vm);
  sq_pushstring(vm, kGuardsKey, -1);
  if (SQ_FAILED(sq_rawget(vm, registry)) || sq_gettype(vm, -1) != OT_TABLE) {
    sq_settop(vm, registry);
    sq_pushstring(vm, kGuardsKey, -1);
    sq_newtable(vm);
    sq_newslot(vm, registry, SQFalse);
    sq_pushstring(vm, kGuardsKey, -1);
    sq_rawget(vm, registry);
  }
  sq_remove(vm, registry);
}

// Replaces container[name] (container at `container`) by its guarded form when it is a library function
// that no guard holds yet.
void GuardSlot(HSQUIRRELVM vm, SQInteger container, const SQChar* name, SQFUNCTION guard) {
  const SQInteger top = sq_gettop(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_SUCCEEDED(sq_rawget(vm, container)) && sq_gettype(vm, -1) == OT_NATIVECLOSURE) {
    PushGuardSet(vm);
    const SQInteger guards = sq_gettop(vm);
    sq_push(vm, -2);
    if (SQ_SUCCEEDED(sq_rawget(vm, guards))) {
      sq_settop(vm, top);
      return;
    }
    sq_pushstring(vm, name, -1);
    sq_push(vm, guards - 1);
    sq_newclosure(vm, guard, 1);
    sq_setnativeclosurename(vm, -1, name);
    sq_push(vm, -1);
    sq_pushbool(vm, SQTrue);
    sq_newslot(vm, guards, SQFalse);
    sq_rawset(vm, container);
  }
  sq_settop(vm, top);
}

}  // namespace

void GuardFileFunctionsIn(HSQUIRRELVM vm, SQInteger table) {
  const SQInteger top = sq_gettop(vm);
  if (table < 0) table += top + 1;
  if (table <= 0 || table > top) return;
  if (sq_gettype(vm, table) != OT_TABLE && sq_gettype(vm, table) != OT_CLASS) return;
  for (const SQChar* name : {"loadfile", "dofile"})
    GuardSlot(vm, table, name, GuardedFileFunction<Access::Read>);
  for (const SQChar* name : {"writeclosuretofile", "remove", "rename"})
    GuardSlot(vm, table, name, GuardedFileFunction<Access::Write>);

  sq_pushstring(vm, "file", -1);
  if (SQ_SUCCEEDED(sq_rawget(vm, table)) && sq_gettype(vm, -1) == OT_CLASS)
    GuardSlot(vm, sq_gettop(vm), "constructor", GuardedFileFunction<Access::Open>);
  sq_settop(vm, top);
}

void GuardScriptFileAccess(HSQUIRRELVM vm) {
  sq_pushroottable(vm);
  GuardFileFunctionsIn(vm, -1);
  sq_pop(vm, 1);
}

}  // namespace Torvan::ScriptHost
