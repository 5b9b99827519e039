#pragma once
// Class<T, A> and DerivedClass<T, Base, A>: register a native class in a machine and bind its methods
// and properties. Registration into the new class object, in this order:
//   1. the class (derived: with the base's class object as base), type tag = T's record (class_data.h)
//   2. `constructor`: the policy's constructor (a derived class whose policy has none gets one that
//      refuses, so the base's constructor never puts a base object into a derived instance)
//   3. the static tables `__setTable` and `__getTable` (derived: copies of the base's, whose field
//      accessors the machine may then run itself for the derived class's instances too)
//   4. `_set` and `_get`, each with its table as free variable
//   5. `weakref`   6. `_typeof` (the script name)   and `_cloned`, so that `clone` gives the copy a
//      copy of the value (or a share of a shared object) instead of leaving it without object
// then whatever Func, Var and Prop add. The class object is stored under its name where the caller
// binds it (Table::Bind). Constructing the builder again for a type the machine already has reuses
// that class and only adds the members named afterwards.
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

#include "squirrel.h"
#include "sqrat/allocator.h"
#include "sqrat/class_data.h"
#include "sqrat/class_type.h"
#include "sqrat/dispatch.h"
#include "sqrat/exception.h"
#include "sqrat/frameless.h"
#include "sqrat/object.h"
#include "sqrat/property.h"

namespace Sqrat {
namespace detail {

template <class T, class A, class NativeBase>
class ClassDataOf final : public ClassData {
 public:
  using ClassData::ClassData;
  ~ClassDataOf() override {
    ClassRegistry::Get().Remove(this);
    ClassType<T>::Forget(this);
  }

  void* NativeOf(SQUserPointer up) const noexcept override { return A::NativeOf(up); }
  std::shared_ptr<void> OwnerOf(SQUserPointer up) const noexcept override { return A::OwnerOf(up); }
  void* ToBase(void* native) const noexcept override {
    if constexpr (std::is_void_v<NativeBase>)
      return native;
    else
      return static_cast<NativeBase*>(static_cast<T*>(native));
  }
  bool FillCopy(HSQUIRRELVM vm, SQInteger idx, const void* value) const override {
    return A::Copy(vm, idx, *static_cast<const T*>(value));
  }
  bool FillReference(HSQUIRRELVM vm, SQInteger idx, void* native) const override {
    return A::Reference(vm, idx, static_cast<T*>(native));
  }
  bool FillShared(HSQUIRRELVM vm, SQInteger idx, const std::shared_ptr<void>& object) const override {
    return A::Share(vm, idx, object);
  }
};

// Release hook of the user data that ties a record to its machine (class_data.h).
inline SQInteger DeleteClassData(SQUserPointer up, SQInteger) {
  delete *static_cast<ClassData**>(up);
  return 1;
}

inline SQInteger RefuseConstruction(HSQUIRRELVM vm) {
  return sq_throwerror(vm, "this class has no constructor");
}

// Pushes `key` = a property table on the class at -1 (static member): a new one, or the base's copied,
// whose accessors then reach the fields of the new class's instances (`shift`) as they do the base's.
inline void AddPropertyTable(HSQUIRRELVM vm, const SQChar* key, const ClassData* data, const ClassData* base,
                             BaseFieldShift shift) {
  sq_pushstring(vm, key, -1);
  if (base) {
    sq_pushstring(vm, key, -1);
    sq_rawget(vm, -3);
    sq_clone(vm, -1);
    sq_remove(vm, -2);
    DeclareInheritedFields(vm, const_cast<ClassData*>(base), const_cast<ClassData*>(data), shift);
  } else {
    sq_newtable(vm);
  }
  sq_newslot(vm, -3, SQTrue);
}

// Pushes `name` = closure of `function` (GetProperty or SetProperty) with the property table under the
// static member `freeKey` as free variable. The closure only looks the key up there and calls what it
// finds, so it is declared a property lookup: the machine then does that itself, without the nested call.
inline void AddPropertyMetamethod(HSQUIRRELVM vm, const SQChar* name, SQFUNCTION function,
                                  const SQChar* freeKey) {
  sq_pushstring(vm, name, -1);
  sq_pushstring(vm, freeKey, -1);
  sq_rawget(vm, -3);
  sq_newclosure(vm, function, 1);
  sq_setpropertylookup(vm, -1);
  sq_newslot(vm, -3, SQFalse);
}

// Steps 1 to 6; leaves the class object on the stack.
template <class T, class A, class Base>
void CreateClass(HSQUIRRELVM vm, const SQChar* name) {
  const ClassData* base = nullptr;
  if constexpr (!std::is_void_v<Base>) {
    base = ClassType<Base>::Get(vm);
    if (!base) throw Exception(std::string("the base class of ") + name + " is not bound");
    sq_pushobject(vm, base->ClassObject());
  }
  if (SQ_FAILED(sq_newclass(vm, base ? SQTrue : SQFalse)))
    throw Exception(std::string("cannot create class ") + name);
  HSQOBJECT classObject;
  sq_getstackobj(vm, -1, &classObject);
  ClassData* data = new ClassDataOf<T, A, Base>(kTypeId<T>, StateKey(vm), name, classObject, base);
  ClassRegistry::Get().Add(data);
  sq_settypetag(vm, -1, data);
  sq_setclassudsize(vm, -1, 0);

  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, const_cast<void*>(kTypeId<T>));
  sq_newarray(vm, 0);
  *static_cast<ClassData**>(sq_newuserdata(vm, sizeof data)) = data;
  sq_setreleasehook(vm, -1, &DeleteClassData);
  sq_arrayappend(vm, -2);
  sq_push(vm, -4);
  sq_arrayappend(vm, -2);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);

  if (A::kHasConstructor || base) {
    sq_pushstring(vm, "constructor", -1);
    if constexpr (A::kHasConstructor)
      sq_newclosure(vm, &A::New, 0);
    else
      sq_newclosure(vm, &RefuseConstruction, 0);
    sq_newslot(vm, -3, SQFalse);
  }
  BaseFieldShift shift;
  if constexpr (!std::is_void_v<Base>) shift = BaseFieldShiftOf<T, A, Base>();
  AddPropertyTable(vm, "__setTable", data, base, shift);
  AddPropertyTable(vm, "__getTable", data, base, shift);
  AddPropertyMetamethod(vm, "_set", &SetProperty, "__setTable");
  AddPropertyMetamethod(vm, "_get", &GetProperty, "__getTable");
  sq_pushstring(vm, "weakref", -1);
  sq_newclosure(vm, &WeakRef, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, "_typeof", -1);
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, &TypeOf, 1);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, "_cloned", -1);
  sq_newclosure(vm, &CloneInstance, 0);
  sq_newslot(vm, -3, SQFalse);
}

template <class Base>
struct BaseTag {};

}  // namespace detail

template <class T, class A = DefaultAllocator<T>>
class Class : public Object {
 public:
  Class(HSQUIRRELVM vm, const SQChar* className) : Class(vm, className, detail::BaseTag<void>()) {}

  // A member function of T (or of a base of T) as a method.
  template <class F>
  Class& Func(const SQChar* name, F method) {
    static_assert(std::is_member_function_pointer_v<F>, "Class::Func binds member functions");
    static_assert(std::is_base_of_v<std::remove_cv_t<typename detail::Signature<F>::Class>, T>,
                  "the method belongs to another class");
    detail::AddNamedClosure(*this, name, &CallMethod<T, F>, method, detail::FramelessMethod<T, F>());
    return *this;
  }

  // Lets natives take this class's instances as B, a native base of T without a script class.
  template <class B>
  Class& NativeBase() {
    static_assert(std::is_base_of_v<B, T>, "NativeBase needs a base class of T");
    if (ClassData* data = ClassRegistry::Get().Find(StateKey(GetVM()), kTypeId<T>))
      data->AddNativeBase(kTypeId<B>,
                          [](void* native) -> void* { return static_cast<B*>(static_cast<T*>(native)); });
    return *this;
  }

  // A native closure that reads the stack itself.
  Class& SquirrelFunc(const SQChar* name, SQFUNCTION function) {
    return AddSlot(name, function, detail::kNoAddress);
  }

  // A field of T (or of a base of T) as a property; const fields are read-only.
  template <class V, class Owner>
  Class& Var(const SQChar* name, V Owner::*field) {
    static_assert(std::is_base_of_v<Owner, T>, "the field belongs to another class");
    static_assert(!std::is_pointer_v<V>, "pointer fields cannot be bound");
    const detail::NativeField direct = detail::NativeFieldOf<T, A>(field);
    AddProperty<0, &detail::ReadField<T, V, Owner>>("__getTable", name, field, direct);
    if constexpr (!std::is_const_v<V>)
      AddProperty<1, &detail::WriteField<T, V, Owner>>("__setTable", name, field, direct);
    return *this;
  }

  // Element `index` of an array field of T as a property (so "b0" ... "b11" can name one each).
  template <class V, class Owner, std::size_t N>
  Class& Var(const SQChar* name, V (Owner::*array)[N], std::size_t index) {
    static_assert(std::is_base_of_v<Owner, T>, "the field belongs to another class");
    static_assert(!std::is_const_v<V> && !std::is_pointer_v<V>, "only writable value elements can be bound");
    if (index >= N) throw Exception(std::string("element index out of range for ") + name);
    const detail::ElementAddress<V, Owner, N> element{array, index};
    AddProperty<0, &detail::ReadElement<T, V, Owner, N>>("__getTable", name, element);
    AddProperty<1, &detail::WriteElement<T, V, Owner, N>>("__setTable", name, element);
    return *this;
  }

  // A property read (and written) through member functions.
  template <class G>
  Class& Prop(const SQChar* name, G getter) {
    AddProperty<0, &detail::ReadByAccessor<T, G>>("__getTable", name, getter);
    return *this;
  }
  template <class G, class S>
  Class& Prop(const SQChar* name, G getter, S setter) {
    Prop(name, getter);
    AddProperty<1, &detail::WriteByAccessor<T, S>>("__setTable", name, setter);
    return *this;
  }

 protected:
  template <class Base>
  Class(HSQUIRRELVM vm, const SQChar* className, detail::BaseTag<Base>) {
    const SQInteger top = sq_gettop(vm);
    if (const ClassData* existing = ClassType<T>::Get(vm)) {
      Object::operator=(Object(existing->ClassObject(), vm));
      return;
    }
    try {
      detail::CreateClass<T, A, Base>(vm, className);
    } catch (...) {
      sq_settop(vm, top);
      throw;
    }
    Object::operator=(Object(vm, -1));
    sq_settop(vm, top);
  }

 private:
  template <class P>
  Class& AddSlot(const SQChar* name, SQFUNCTION dispatch, P address) {
    detail::AddNamedClosure(*this, name, dispatch, address);
    return *this;
  }

  // Adds name = property closure (kArguments: 0 for a getter, 1 for a setter) to the class's table; a
  // field the machine may reach itself is declared to it (for instances of this very class).
  template <SQInteger kArguments, detail::PropertyBody kBody, class P>
  void AddProperty(const SQChar* tableKey, const SQChar* name, P address, detail::NativeField direct = {}) {
    HSQUIRRELVM vm = GetVM();
    const SQInteger top = sq_gettop(vm);
    Push();
    sq_pushstring(vm, tableKey, -1);
    if (SQ_SUCCEEDED(sq_rawget(vm, -2))) {
      sq_pushstring(vm, name, -1);
      detail::PushAccessor(vm, kBody, address);
      sq_newclosure(vm, &detail::PropertyClosure<kBody, kArguments>, 1);
      sq_setnativeclosurename(vm, -1, name);
      if (direct.kind)
        if (const ClassData* data = ClassType<T>::Get(vm))
          sq_setnativefield(vm, -1, const_cast<ClassData*>(data), direct.offset, direct.kind);
      sq_newslot(vm, -3, SQFalse);
    }
    sq_settop(vm, top);
  }
};

// A class whose script class derives from Base's (which must be bound in the machine already), so it
// inherits Base's methods and properties; T must derive from Base natively too.
template <class T, class Base, class A = DefaultAllocator<T>>
class DerivedClass : public Class<T, A> {
  static_assert(std::is_base_of_v<Base, T>, "DerivedClass needs a native base class");

 public:
  DerivedClass(HSQUIRRELVM vm, const SQChar* className)
      : Class<T, A>(vm, className, detail::BaseTag<Base>()) {}
};

}  // namespace Sqrat
