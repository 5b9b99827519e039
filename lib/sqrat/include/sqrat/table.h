#pragma once
// Table and RootTable: script tables that native code fills with functions, values and classes. Every
// slot is written as a non-static new slot (created, or overwritten when present).
#include <type_traits>

#include "squirrel.h"
#include "sqrat/dispatch.h"
#include "sqrat/frameless.h"
#include "sqrat/object.h"
#include "sqrat/var.h"

namespace Sqrat {

class Table : public Object {
 public:
  Table() = default;
  // A new empty table.
  explicit Table(HSQUIRRELVM vm) {
    sq_newtable(vm);
    Object::operator=(Object(vm, -1));
    sq_poptop(vm);
  }
  Table(const Object& object) : Object(object) {}
  Table(HSQOBJECT object, HSQUIRRELVM vm) : Object(object, vm) {}

  // A plain native function with fixed arguments (dispatch.h).
  template <class F>
  Table& Func(const SQChar* name, F function) {
    static_assert(std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>,
                  "Table::Func binds plain function pointers (unary + turns a lambda into one)");
    detail::AddNamedClosure(*this, name, &CallFunction<F>, function, detail::FramelessFunction<F>());
    return *this;
  }

  // A native closure that reads the stack itself.
  Table& SquirrelFunc(const SQChar* name, SQFUNCTION function) {
    detail::AddNamedClosure(*this, name, function, detail::kNoAddress);
    return *this;
  }

  template <class V>
  Table& SetValue(const SQChar* name, const V& value) {
    return SetSlot(name, [&](HSQUIRRELVM vm) { PushVar(vm, value); });
  }

  // Stores an object (a bound class, a table, ...) under `name`.
  Table& Bind(const SQChar* name, const Object& object) {
    return SetSlot(name, [&](HSQUIRRELVM vm) { object.Push(vm); });
  }

 private:
  template <class PushValue>
  Table& SetSlot(const SQChar* name, PushValue pushValue) {
    HSQUIRRELVM vm = GetVM();
    const SQInteger top = sq_gettop(vm);
    Push();
    sq_pushstring(vm, name, -1);
    pushValue(vm);
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
    return *this;
  }
};

class RootTable : public Table {
 public:
  explicit RootTable(HSQUIRRELVM vm) {
    sq_pushroottable(vm);
    Object::operator=(Object(vm, -1));
    sq_poptop(vm);
  }
};

}  // namespace Sqrat
