#include "net/tables/network_tables_api.h"

#include <optional>
#include <string>

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "net/tables/network_table_dst.h"
#include "net/tables/network_table_src.h"
#include "net/tables/replicated_value.h"
#include "sqrat/class.h"
#include "sqrat/dispatch.h"

namespace Torvan {

namespace {

// `this` checked as bound methods check it; null after raising the error in `raised`.
template <class Table>
Table* EnterTable(HSQUIRRELVM vm, SQInteger& raised) {
  Table* self = nullptr;
  if (const SQRESULT entered = Sqrat::detail::EnterThis(vm, self); SQ_FAILED(entered)) raised = entered;
  return self;
}

// What a read of a key without a value answers: the instance's built-in member of that name when
// there is one (`tostring`, `getclass`...), null otherwise.
SQInteger AnswerAbsent(HSQUIRRELVM vm, SQInteger key) {
  if (SQ_SUCCEEDED(sq_getdefaultdelegate(vm, OT_INSTANCE))) {
    sq_push(vm, key);
    const bool builtIn = SQ_SUCCEEDED(sq_rawget(vm, -2));
    sq_pop(vm, builtIn ? 2 : 1);
    if (builtIn) {
      // A thrown null sends the machine on to the default delegate.
      sq_pushnull(vm);
      return sq_throwobject(vm);
    }
  }
  sq_pushnull(vm);
  return 1;
}

template <class Table>
SQInteger Get(HSQUIRRELVM vm) {
  SQInteger raised = 0;
  const Table* self = EnterTable<Table>(vm, raised);
  if (!self) return raised;
  const std::optional<std::string> key = ReadReplicatedKey(vm, 2);
  const std::optional<ReplicatedValue> value = key ? self->Find(*key) : std::nullopt;
  if (!value) return AnswerAbsent(vm, 2);
  PushReplicatedValue(vm, *value);
  return 1;
}

std::string TypeNameOf(HSQUIRRELVM vm, SQInteger idx) {
  sq_typeof(vm, idx);
  const SQChar* name = nullptr;
  sq_getstring(vm, -1, &name);
  std::string text = name ? name : "value";
  sq_poptop(vm);
  return text;
}

template <NetworkTableSrc::Assignment kAssignment>
SQInteger SrcAssign(HSQUIRRELVM vm) {
  SQInteger raised = 0;
  NetworkTableSrc* self = EnterTable<NetworkTableSrc>(vm, raised);
  if (!self) return raised;
  const std::optional<std::string> key = ReadReplicatedKey(vm, 2);
  if (!key)
    return sq_throwerror(
        vm, ("NetworkTableSrc: a key must be a string or an integer, not " + TypeNameOf(vm, 2)).c_str());
  const std::optional<ReplicatedValue> value = ReadReplicatedValue(vm, 3);
  if (!value) {
    const std::string error = "NetworkTableSrc: cannot store a value of type " + TypeNameOf(vm, 3) +
                              " under " + QuotedKey(*key) +
                              " (only integers, floats, bools and strings are replicated)";
    return sq_throwerror(vm, error.c_str());
  }
  if (const std::optional<std::string> refused = self->Assign(*key, *value, kAssignment))
    return sq_throwerror(vm, refused->c_str());
  return 0;
}

SQInteger DstIgnoreWrite(HSQUIRRELVM vm) {
  SQInteger raised = 0;
  return EnterTable<NetworkTableDst>(vm, raised) ? 0 : raised;
}

}  // namespace

void RegisterNetworkTables(Sqrat::Table torvan) {
  HSQUIRRELVM vm = torvan.GetVM();
  Sqrat::Class<NetworkTableSrc, Sqrat::SharedPoolAllocator<NetworkTableSrc>> src(vm, "NetworkTableSrc");
  src.SquirrelFunc("_get", &Get<NetworkTableSrc>)
      .SquirrelFunc("_set", &SrcAssign<NetworkTableSrc::Assignment::kPlain>)
      .SquirrelFunc("_newslot", &SrcAssign<NetworkTableSrc::Assignment::kNewSlot>);
  torvan.Bind("NetworkTableSrc", src);

  Sqrat::Class<NetworkTableDst, Sqrat::SharedPoolAllocator<NetworkTableDst>> dst(vm, "NetworkTableDst");
  dst.SquirrelFunc("_get", &Get<NetworkTableDst>)
      .SquirrelFunc("_set", &DstIgnoreWrite)
      .SquirrelFunc("_newslot", &DstIgnoreWrite);
  torvan.Bind("NetworkTableDst", dst);
}

}  // namespace Torvan
