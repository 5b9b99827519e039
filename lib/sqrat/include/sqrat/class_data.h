#pragma once
// Class type data: one record per bound native type and per machine (a machine and its threads share
// one record, keyed by the shared state). The class object's type tag points at the record, so an
// instance leads to its record, its script name, its allocator policy and its bound base class.
//
// Layout of what a machine holds for each bound type, in its registry table:
//   registry[userpointer(type id)] = [ user data holding the record's address, the class object ]
// The array keeps the class object alive for the record (which holds it without a reference). When the
// machine closes, the user data's release hook unregisters and deletes the record.
//
// The records are used only by the thread that runs the machine's scripts, so nothing here is locked.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "squirrel.h"
#include "sqrat/machine.h"

namespace Sqrat {

// Identity of a native type, the same in every machine.
using TypeId = const void*;
template <class T>
struct TypeIdOf {
  static constexpr char id = 0;
};
template <class T>
inline constexpr TypeId kTypeId = &TypeIdOf<T>::id;

class ClassData {
 public:
  ClassData(TypeId type, const void* state, std::string name, HSQOBJECT classObject, const ClassData* base)
      : type_(type), state_(state), name_(std::move(name)), classObject_(classObject), base_(base) {}
  ClassData(const ClassData&) = delete;
  ClassData& operator=(const ClassData&) = delete;
  virtual ~ClassData() = default;

  TypeId Type() const noexcept { return type_; }
  const void* State() const noexcept { return state_; }
  const char* Name() const noexcept { return name_.c_str(); }
  HSQOBJECT ClassObject() const noexcept { return classObject_; }
  const ClassData* Base() const noexcept { return base_; }

  // The native object an instance's user pointer leads to; null when the instance holds none.
  virtual void* NativeOf(SQUserPointer up) const noexcept = 0;
  // The owner of the object of a shared-ownership instance; empty for every other instance.
  virtual std::shared_ptr<void> OwnerOf(SQUserPointer up) const noexcept = 0;
  // A pointer to this class's native type converted to one to the bound base class's native type.
  virtual void* ToBase(void* native) const noexcept = 0;

  // Native base types of this class's native type that have no script class of their own (natives may
  // take them). On a match, `native` (when not null) is converted to a pointer to that type.
  void AddNativeBase(TypeId type, void* (*cast)(void*)) {
    for (const NativeBaseCast& base : nativeBases_)
      if (base.type == type) return;
    nativeBases_.push_back({type, cast});
  }
  bool ToNativeBase(TypeId type, void*& native) const noexcept {
    for (const NativeBaseCast& base : nativeBases_) {
      if (base.type != type) continue;
      if (native) native = base.cast(native);
      return true;
    }
    return false;
  }

  // The allocator policy's ways of filling a fresh instance (made without its constructor) at idx.
  // Each returns false, leaving the instance empty, when the policy cannot do it.
  virtual bool FillCopy(HSQUIRRELVM vm, SQInteger idx, const void* value) const = 0;
  virtual bool FillReference(HSQUIRRELVM vm, SQInteger idx, void* native) const = 0;
  virtual bool FillShared(HSQUIRRELVM vm, SQInteger idx, const std::shared_ptr<void>& object) const = 0;

 private:
  struct NativeBaseCast {
    TypeId type;
    void* (*cast)(void*);
  };

  TypeId type_;
  const void* state_;
  std::string name_;
  HSQOBJECT classObject_;
  const ClassData* base_;
  std::vector<NativeBaseCast> nativeBases_;
};

// Every live record, by machine and type, and the set of addresses that are records (a type tag set by
// other code, such as the standard library's classes, is never taken for one).
class ClassRegistry {
 public:
  static ClassRegistry& Get() {
    static ClassRegistry* registry = new ClassRegistry;  // never destroyed: machines may close late
    return *registry;
  }

  ClassData* Find(const void* state, TypeId type) const {
    auto found = byKey_.find(Key{state, type});
    return found == byKey_.end() ? nullptr : found->second;
  }
  bool IsRecord(const void* tag) const { return records_.count(tag) != 0; }

  void Add(ClassData* data) {
    byKey_[Key{data->State(), data->Type()}] = data;
    records_.insert(data);
  }
  void Remove(ClassData* data) {
    auto found = byKey_.find(Key{data->State(), data->Type()});
    if (found != byKey_.end() && found->second == data) byKey_.erase(found);
    records_.erase(data);
  }

 private:
  struct Key {
    const void* state;
    TypeId type;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>()(k.state) * 31u ^ std::hash<const void*>()(k.type);
    }
  };
  std::unordered_map<Key, ClassData*, KeyHash> byKey_;
  std::unordered_set<const void*> records_;
};

}  // namespace Sqrat
