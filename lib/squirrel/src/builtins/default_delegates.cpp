// Chooses the method list of each type's default delegate.
#include "builtins.h"
#include "delegate_tables.h"
#include "native_frame.h"
#include "native_support.h"

namespace sqbuiltin {

namespace {

const SQRegFunction* delegate_for(SQObjectType type) {
  switch (type) {
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: return scalar_delegate;
    case OT_STRING: return string_delegate;
    case OT_TABLE: return table_delegate;
    case OT_ARRAY: return array_delegate;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: return function_delegate;
    case OT_CLASS: return class_delegate;
    case OT_INSTANCE: return instance_delegate;
    case OT_GENERATOR: return generator_delegate;
    case OT_THREAD: return thread_delegate;
    case OT_WEAKREF: return weakref_delegate;
    default: return nullptr;
  }
}

const FastForm* fast_forms_for(SQObjectType type) {
  switch (type) {
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: return scalar_fast_forms;
    case OT_STRING: return string_fast_forms;
    case OT_TABLE: return table_fast_forms;
    case OT_ARRAY: return array_fast_forms;
    default: return nullptr;
  }
}

}  // namespace
}  // namespace sqbuiltin

void sqbuiltin_push_default_delegate(HSQUIRRELVM v, SQObjectType type) {
  const SQRegFunction* methods = sqbuiltin::delegate_for(type);
  if (methods == nullptr) {
    sq_pushnull(v);
    return;
  }
  sq_newtable(v);
  sqbuiltin::register_functions(v, methods, sqbuiltin::fast_forms_for(type));
}
