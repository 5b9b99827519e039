// Default-delegate methods that need runtime internals the public API does not expose:
// closure.getinfos() and generator.getstatus(). The builtins library creates the delegate tables;
// these slots are added afterwards.
#include "api_internal.h"

namespace {

void set_slot(SQVM* v, const Value& t, const char* key, const Value& val) {
  t._unVal.pTable->NewSlot(v->ss->Str(key), val);
}

SQInteger closure_getinfos(HSQUIRRELVM v) {
  Value fn = v->StackAt(1);
  Value info = sq_new_table(v->ss);
  if (fn._type == OT_CLOSURE) {
    SQClosure* c = fn._unVal.pClosure;
    SQFunctionProto* p = c->Proto();
    Value params = sq_new_array(v->ss, 0), defs = sq_new_array(v->ss, 0);
    for (auto& n : p->parameter_names) params._unVal.pArray->values.push_back(n);
    if (p->varargs) {
      params._unVal.pArray->values.push_back(v->ss->Str("vargv"));
      params._unVal.pArray->values.push_back(v->ss->Str("..."));
    }
    for (auto& d : c->defaults) defs._unVal.pArray->values.push_back(d);
    set_slot(v, info, "native", Value::Bool(false));
    set_slot(v, info, "name", p->name);
    set_slot(v, info, "src", p->source_name);
    set_slot(v, info, "parameters", params);
    set_slot(v, info, "defparams", defs);
    set_slot(v, info, "varargs", Value(SQInteger(p->varargs ? 1 : 0)));
  } else if (fn._type == OT_NATIVECLOSURE) {
    SQNativeClosure* nc = fn._unVal.pNativeClosure;
    Value checks;
    if (!nc->typecheck.empty()) {
      checks = sq_new_array(v->ss, 0);
      for (SQInteger m : nc->typecheck)
        checks._unVal.pArray->values.push_back(Value(SQInteger(m == -1 ? -1 : m)));
    }
    set_slot(v, info, "native", Value::Bool(true));
    set_slot(v, info, "name", nc->name);
    set_slot(v, info, "paramscheck", Value(nc->nparamscheck));
    set_slot(v, info, "typecheck", checks);
  } else {
    return sq_throwerror(v, "the object is not a closure");
  }
  sq_api_push_value(v, info);
  return 1;
}

SQInteger generator_getstatus(HSQUIRRELVM v) {
  Value g = v->StackAt(1);
  if (g._type != OT_GENERATOR) return sq_throwerror(v, "the object is not a generator");
  switch (g._unVal.pGenerator->state) {
    case SQGenerator::Suspended: sq_pushstring(v, "suspended", -1); break;
    case SQGenerator::Running: sq_pushstring(v, "running", -1); break;
    default: sq_pushstring(v, "dead", -1); break;
  }
  return 1;
}

void install(SQVM* v, const char* name, SQFUNCTION f, const char* mask) {
  sq_pushstring(v, name, -1);
  sq_newclosure(v, f, 0);
  sq_setparamscheck(v, 1, mask);
  sq_setnativeclosurename(v, -1, name);
  sq_newslot(v, -3, SQFalse);
}

}  // namespace

void sq_install_runtime_delegate_methods(SQVM* v, SQObjectType t) {
  if (v->StackAt(-1)._type != OT_TABLE) return;
  if (t == OT_CLOSURE) install(v, "getinfos", closure_getinfos, "c");
  if (t == OT_GENERATOR) install(v, "getstatus", generator_getstatus, "g");
}
