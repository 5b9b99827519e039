#include "input/script/input_recorder_class.h"

#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/files/program_files.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/package/file_finder.h"
#include "host/script/background_completion.h"
#include "host/script/game_folder_guard.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callback.h"
#include "host/script/script_callbacks.h"
#include "input/replay/replay_header.h"
#include "input/script/input_single.h"

namespace Torvan {

// ---- the recorder ----

InputRecorder::~InputRecorder() {
  for (const BoundDevice& bound : devices_)
    if (const std::shared_ptr<Brel::InputDeviceBase> device = bound.owner.lock()) device->ResetStateSource();
  ReleaseSqratObjectHook(userdata_);
}

bool InputRecorder::Load(const char* path, std::uint32_t version) {
  return LoadReplay(GetMainVM(), path, version);
}

bool InputRecorder::LoadReplay(HSQUIRRELVM vm, const char* path, std::uint32_t version) {
  if (vm == nullptr) return false;
  Sqrat::Object table;
  const bool loaded = LoadChecked(path, version, [&](const std::vector<std::uint8_t>& header) {
    const std::optional<std::vector<char>> image = ReplayHeaderImage(header.data(), header.size());
    if (image) table = NewTableFromReplayHeaderImage(vm, *image);
    if (table.IsNull()) return false;
    EndTracks();  // the tracks are about to be replaced
    return true;
  });
  if (loaded) userdata_ = std::move(table);
  return loaded;
}

bool InputRecorder::Save(const char* path, std::uint32_t version) {
  const std::optional<std::vector<std::uint8_t>> header = MakeReplayHeader(userdata_.GetVM(), userdata_);
  if (!header) return false;
  SetHeader(header->data(), static_cast<std::uint32_t>(header->size()));
  return Brel::InputRecorder::Save(path, version);
}

void InputRecorder::ForgetDeadDevice(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(devices_.size())) return;
  BoundDevice& bound = devices_[index];
  const Device* track = Track(index);
  if (bound.device == nullptr || !bound.owner.expired()) return;
  if (track != nullptr && track->BoundDevice() == bound.device)
    Brel::InputRecorder::SetDevice(index, nullptr);
  bound = BoundDevice{};
}

void InputRecorder::ResetDevice(std::int32_t index) {
  ForgetDeadDevice(index);
  Brel::InputRecorder::ResetDevice(index);
}

void InputRecorder::BeginPlay(std::int32_t index) {
  ForgetDeadDevice(index);
  Brel::InputRecorder::BeginPlay(index);
}

void InputRecorder::BeginRecord(std::int32_t index) {
  ForgetDeadDevice(index);
  Brel::InputRecorder::BeginRecord(index);
}

void InputRecorder::EndTrack(std::int32_t index) {
  ForgetDeadDevice(index);
  Brel::InputRecorder::EndTrack(index);
}

void InputRecorder::EndTracks() {
  for (std::int32_t index = 0; index < TrackCount(); ++index) EndTrack(index);
}

void InputRecorder::ClearTracks() {
  EndTracks();
  Brel::InputRecorder::ClearTracks();
}

void InputRecorder::SetDeviceValue(std::int32_t index, const Sqrat::Object& value) {
  SetSharedDevice(index, ScriptDevice(value));
}

void InputRecorder::SetSharedDevice(std::int32_t index, std::shared_ptr<Brel::InputDeviceBase> device) {
  if (!device) return;
  if (index < 0 || index >= kMaxTracks)
    throw std::out_of_range("InputRecorder.SetDevice: track index " + std::to_string(index) +
                            " is outside 0-" + std::to_string(kMaxTracks - 1));
  const Device* track = Track(index);
  if (track != nullptr && track->BoundDevice() != device.get()) EndTrack(index);  // the old device goes live
  Brel::InputRecorder::SetDevice(index, device.get());
  if (index >= static_cast<std::int32_t>(devices_.size())) devices_.resize(index + 1);
  devices_[index] = BoundDevice{device, device.get()};
}

bool InputRecorder::IsFinished(std::int32_t index) const {
  const Device* track = Track(index);
  return track == nullptr || track->Position() >= track->Count();
}

// ---- script functions ----

namespace {

using Shared = Sqrat::SharedPoolAllocator<InputRecorder>;

// Reads a path at 2 and a version at `versionIndex` the way bound calls read arguments. On failure the
// script error (a wrong type, or a path outside the game folder) has been raised: return `raised`.
bool ReadPathAndVersion(HSQUIRRELVM vm, const char* operation, std::string& path, std::uint32_t& version,
                        SQInteger& raised, SQInteger versionIndex = 3) {
  const Sqrat::Var<std::string> pathArgument(vm, 2);
  const Sqrat::Var<SQInteger> versionArgument(vm, versionIndex);
  if (Sqrat::Error::Occurred(vm)) {
    raised = Sqrat::Error::Of(vm).Raise(vm);
    return false;
  }
  path = pathArgument.value.c_str();  // what the file functions see: the name up to a zero byte
  version = static_cast<std::uint32_t>(versionArgument.value);
  if (!RequireGameFolderPath(vm, operation, path)) {
    raised = SQ_ERROR;
    return false;
  }
  return true;
}

SQInteger PushBool(HSQUIRRELVM vm, bool value) {
  sq_pushbool(vm, value ? SQTrue : SQFalse);
  return 1;
}

// Instance methods that need the calling machine: `this` checked as bound methods check it.
template <SQInteger kArguments>
InputRecorder* EnterMethod(HSQUIRRELVM vm, SQInteger& raised) {
  if (sq_gettop(vm) != kArguments + 1) {
    raised = sq_throwerror(vm, Sqrat::kWrongParameterCount);
    return nullptr;
  }
  InputRecorder* self = nullptr;
  const SQRESULT entered = Sqrat::detail::EnterThis(vm, self);
  if (SQ_FAILED(entered)) raised = entered;
  return self;
}

// Save(path, version) -> bool
SQInteger ScriptSave(HSQUIRRELVM vm) {
  SQInteger raised = 0;
  InputRecorder* self = EnterMethod<2>(vm, raised);
  std::string path;
  std::uint32_t version = 0;
  if (self == nullptr || !ReadPathAndVersion(vm, "InputRecorder.Save", path, version, raised)) return raised;
  if (const std::optional<std::string> refusal = Brel::ProgramFileRefusal("InputRecorder.Save", path))
    return sq_throwerror(vm, refusal->c_str());
  return PushBool(vm, self->Save(path.c_str(), version));
}

// Load(path, version) -> bool
SQInteger ScriptLoad(HSQUIRRELVM vm) {
  SQInteger raised = 0;
  InputRecorder* self = EnterMethod<2>(vm, raised);
  std::string path;
  std::uint32_t version = 0;
  if (self == nullptr || !ReadPathAndVersion(vm, "InputRecorder.Load", path, version, raised)) return raised;
  return PushBool(vm, self->LoadReplay(vm, path.c_str(), version));
}

// InputRecorder.LoadHeader(path, version, table) -> bool
SQInteger ScriptLoadHeader(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 4) return sq_throwerror(vm, Sqrat::kWrongParameterCount);
  if (sq_gettype(vm, 4) != OT_TABLE) return PushBool(vm, false);
  SQInteger raised = 0;
  std::string path;
  std::uint32_t version = 0;
  if (!ReadPathAndVersion(vm, "InputRecorder.LoadHeader", path, version, raised)) return raised;
  const std::optional<std::vector<char>> image = ReadReplayHeaderImage(path.c_str(), version);
  HSQOBJECT table;
  sq_getstackobj(vm, 4, &table);
  return PushBool(vm, image && MergeReplayHeaderImage(vm, table, *image));
}

// One LoadHeaderBackground: what the job reads and what the game thread calls with it. The script
// values are released on the game thread once the callback has run; a request dropped without it (at
// shutdown) lets them go through the release hook.
struct HeaderRequest {
  ~HeaderRequest() {
    // After the callback ran the values are already released, and the job thread may drop the last
    // reference while shutdown swaps the hooks: only a request that still holds them reads the hook.
    if (!env.IsNull()) ReleaseSqratObjectHook(env);
    if (!callback.IsNull()) ReleaseSqratObjectHook(callback);
  }

  std::string path;
  std::uint32_t version = 0;
  std::vector<char> image;  // written by the job, read by the game thread after it
  Sqrat::Object env;
  Sqrat::Object callback;
};

// The job: 1 when the header was read into the request.
int LoadHeaderJob(HeaderRequest& request) {
  std::optional<std::vector<char>> image = ReadReplayHeaderImage(request.path.c_str(), request.version);
  if (!image) return 0;
  request.image = std::move(*image);
  return 1;
}

// On the game thread: the callback gets the header's table, or null when the file gave none.
void OnHeaderLoaded(HeaderRequest& request, int loaded) {
  struct Done {
    HeaderRequest& request;
    ~Done() {
      request.env.Release();
      request.callback.Release();
    }
  } done{request};
  HSQUIRRELVM vm = request.callback.GetVM();
  Sqrat::Object table;
  if (loaded != 0) table = NewTableFromReplayHeaderImage(vm, request.image);
  try {
    CallScriptClosure(vm, request.callback.GetObject(), request.env.GetObject(),
                      [&table](HSQUIRRELVM callVm) {
                        table.Push(callVm);
                        return SQInteger{1};
                      });
  } catch (const ScriptError&) {
    // Reported by the machine's error handler.
  }
}

// InputRecorder.LoadHeaderBackground(path, version, environment, callback) -> bool
SQInteger ScriptLoadHeaderBackground(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 5) return sq_throwerror(vm, Sqrat::kWrongParameterCount);
  if (sq_gettype(vm, 5) != OT_CLOSURE) return PushBool(vm, false);
  SQInteger raised = 0;
  auto request = std::make_shared<HeaderRequest>();
  if (!ReadPathAndVersion(vm, "InputRecorder.LoadHeaderBackground", request->path, request->version, raised))
    return raised;
  request->env = Sqrat::Object(vm, 4);
  request->callback = Sqrat::Object(vm, 5);
  RunInBackgroundForReplayHeader([request] { return LoadHeaderJob(*request); },
                                 [request](int loaded) { OnHeaderLoaded(*request, loaded); });
  return PushBool(vm, true);
}

void SetStringSlot(HSQUIRRELVM vm, const HSQOBJECT& table, const char* key, const std::string& text) {
  sq_pushobject(vm, table);
  sq_pushstring(vm, key, -1);
  sq_pushstring(vm, text.data(), static_cast<SQInteger>(text.size()));
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

// InputRecorder.EnumFile(folder, pattern, version, result): appends one table per replay of that
// version in the folder whose name the pattern matches whole (null: every file).
SQInteger ScriptEnumFile(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 5) return sq_throwerror(vm, Sqrat::kWrongParameterCount);
  if (sq_gettype(vm, 5) != OT_ARRAY) return 0;
  std::optional<std::string> pattern;
  if (sq_gettype(vm, 3) != OT_NULL) {
    const SQChar* text = nullptr;
    if (SQ_FAILED(sq_getstring(vm, 3, &text))) {
      Sqrat::ErrorRecord errors;
      Sqrat::Error::RecordTypeError(vm, 3, "string", errors);
      return errors.Raise(vm);
    }
    pattern = text;
  }
  SQInteger raised = 0;
  std::string folder;
  std::uint32_t version = 0;
  if (!ReadPathAndVersion(vm, "InputRecorder.EnumFile", folder, version, raised, 4)) return raised;

  Brel::FileFinder finder;
  bool found = false;
  try {
    found = finder.FindFirst(folder.c_str(), pattern ? pattern->c_str() : nullptr, nullptr);
  } catch (const std::regex_error& error) {
    const std::string message =
        "InputRecorder.EnumFile: invalid pattern '" + *pattern + "' (" + error.what() + ")";
    return sq_throwerror(vm, message.c_str());
  }
  HSQOBJECT result;
  sq_getstackobj(vm, 5, &result);
  for (; found; found = finder.FindNext()) {
    const std::string& name = finder.GetName();
    const std::string path = folder.empty() ? name : folder + "/" + name;
    const std::optional<std::vector<char>> image = ReadReplayHeaderImage(path.c_str(), version);
    if (!image) continue;
    const Sqrat::Object table = NewTableFromReplayHeaderImage(vm, *image);
    if (table.IsNull()) continue;
    SetStringSlot(vm, table.GetObject(), "filename", name);
    sq_pushobject(vm, result);
    table.Push(vm);
    sq_arrayappend(vm, -2);
    sq_poptop(vm);
  }
  return 0;
}

}  // namespace

void RegisterInputRecorder(Sqrat::Table& torvan) {
  Sqrat::Class<InputRecorder, Shared> recorder(torvan.GetVM(), "InputRecorder");
  Sqrat::Table(recorder)
      .SquirrelFunc("LoadHeader", &ScriptLoadHeader)
      .SquirrelFunc("LoadHeaderBackground", &ScriptLoadHeaderBackground)
      .SquirrelFunc("EnumFile", &ScriptEnumFile);
  recorder.Prop("userdata", &InputRecorder::GetUserdata, &InputRecorder::SetUserdata)
      .SquirrelFunc("Save", &ScriptSave)
      .SquirrelFunc("Load", &ScriptLoad)
      .Func("SetDevice", &InputRecorder::SetDeviceValue)
      .Func("ResetDevice", &InputRecorder::ResetDevice)
      .Func("Clear", &InputRecorder::ClearTracks)
      .Func("BeginPlay", &InputRecorder::BeginPlay)
      .Func("BeginRecord", &InputRecorder::BeginRecord)
      .Func("IsFinished", &InputRecorder::IsFinished);
  torvan.Bind("InputRecorder", recorder);
}

}  // namespace Torvan
