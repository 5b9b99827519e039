// A layout plug-in as one is built apart from the engine: it links no script runtime and reaches the
// machine only through the table the host hands it.

#include "host/bridge/squirrel_api.h"

namespace {

// Outcomes the test reads; 0 is success.
enum Outcome : int {
  kDone = 0,
  kWrongIdentifierAccepted = 1,
  kNoInterface = 2,
  kNoClosure = 3,
  kCallFailed = 4,
  kNotAnInteger = 5,
};

void AddSlot(Vosk::SquirrelAPI* api, HSQUIRRELVM vm, const char* key) {
  // The value lies on top; the key goes under it, then both into the table below them.
  api->sq_pushstring(vm, key, -1);
  api->sq_push(vm, -2);
  api->sq_remove(vm, -3);
  api->sq_newslot(vm, -3, SQFalse);
}

}  // namespace

// Calls the root function `closureName` with a table {count = 7, scale = 1.5, name = "plug", on = true}
// and stores its integer result. The stack is left as found.
extern "C" __attribute__((visibility("default"))) int vemra_layout_plugin_call(void* hostObject,
                                                                               HSQUIRRELVM vm,
                                                                               const char* closureName,
                                                                               SQInteger* result) {
  auto* unknown = static_cast<Vosk::SquirrelAPI*>(hostObject);
  Vosk::InterfaceId wrong = Vosk::kSquirrelAPIId;
  wrong.bytes[0] ^= 0xFF;
  void* out = nullptr;
  if (unknown->operations->QueryInterface(unknown, &wrong, &out) != -1 || out != nullptr)
    return kWrongIdentifierAccepted;
  if (unknown->operations->QueryInterface(unknown, &Vosk::kSquirrelAPIId, &out) != 0 || out == nullptr)
    return kNoInterface;
  auto* api = static_cast<Vosk::SquirrelAPI*>(out);
  api->AddRef();

  const SQInteger top = api->sq_gettop(vm);
  int outcome = kDone;
  api->sq_pushroottable(vm);
  api->sq_pushstring(vm, closureName, -1);
  if (SQ_FAILED(api->sq_get(vm, -2)) || api->sq_gettype(vm, -1) != OT_CLOSURE) {
    outcome = kNoClosure;
  } else {
    api->sq_pushroottable(vm);
    api->sq_newtable(vm);
    api->sq_pushinteger(vm, 7);
    AddSlot(api, vm, "count");
    api->sq_pushfloat(vm, 1.5f);
    AddSlot(api, vm, "scale");
    api->sq_pushstring(vm, "plug", -1);
    AddSlot(api, vm, "name");
    api->sq_pushbool(vm, SQTrue);
    AddSlot(api, vm, "on");
    if (SQ_FAILED(api->sq_call(vm, 2, SQTrue, SQFalse))) {
      outcome = kCallFailed;
    } else if (SQ_FAILED(api->sq_getinteger(vm, -1, result)) || api->sq_gettype(vm, -1) != OT_INTEGER) {
      outcome = kNotAnInteger;
    }
  }
  api->sq_settop(vm, top);
  api->Release();
  return outcome;
}
