// Heap objects of the runtime.
//
// Every heap object starts with SQRefCounted (value.h): a reference count and its 3.0 type code.
// Objects that can hold other values (everything except strings, weak references and function
// prototypes) are SQCollectable: they sit in their shared state's doubly linked chain and can
// enumerate the values they own (Traverse) and drop them (Finalize). The cycle collector uses only
// those two operations (gc.cpp), so it needs no root list: an object whose count exceeds the
// references found inside the chain is held from outside (stack, host handle, C++ temporary).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>

#include <functional>
#include <new>
#include <vector>

#include "metamethods.h"
#include "type_names.h"
#include "value.h"

struct SQSharedState;
namespace sqc {
struct Instruction;
}

// Visits each owned value; the collector reads and counts them.
using SQValueVisitor = std::function<void(const SQObject&)>;

struct SQCollectable : SQRefCounted {
  SQSharedState* ss;
  SQCollectable* gc_prev = nullptr;
  SQCollectable* gc_next = nullptr;
  // Scratch for the collector, beside each other in one word: every collectable carries them.
  int32_t gc_refs = 0;
  bool gc_reachable = false;

  SQCollectable(SQObjectType t, SQSharedState* s);
  ~SQCollectable() override;
  virtual void Traverse(const SQValueVisitor& visit) = 0;
  virtual void Finalize() = 0;  // drops every owned value (breaks cycles)
};

// Interned byte string; data is NUL-terminated for C callers but may contain zeros.
struct SQString : SQRefCounted {
  SQSharedState* ss;
  SQString* chain_next = nullptr;
  SQHash hash;
  SQInteger len;
  char data[1];

  SQString() : SQRefCounted(OT_STRING) {}
  ~SQString() override;
  static void operator delete(void* p);
};

SQHash sq_hash_bytes(const char* s, size_t len);
SQHash sq_hash_value(const SQObject& o);

// Weak reference: does not own its target; the target clears `target` when it dies.
struct SQWeakRef : SQRefCounted {
  SQObject target;
  SQWeakRef() : SQRefCounted(OT_WEAKREF) { target = sqobj_null(); }
  ~SQWeakRef() override;
};

struct SQDelegable : SQCollectable {
  Value delegate;  // a table or null
  using SQCollectable::SQCollectable;
};

// Hash table: nodes live in one array; a bucket array of node indices heads singly linked
// collision chains. Freed nodes go to a free list. Iteration walks the node array in index
// order, so the order follows hashing and allocation, not insertion, and an iterator is a
// plain node index that survives deletions (a rehash during iteration may skip or repeat).
// Nodes, bucket heads and chain links share one block of memory: one allocation per table, and a
// small table (a record of a few fields) takes less than half the memory three blocks took, which
// keeps more of a large collection of records in the caches.
struct SQTable : SQDelegable {
  struct Node {
    Value key;  // null key = free node
    Value val;
  };
  // `capacity` nodes (those below used_end constructed), then `capacity` bucket heads, then
  // `capacity` chain links (the next node index of each node, -1 at the end); null while the table
  // has no storage (after Clear).
  Node* nodes = nullptr;
  int32_t used_end = 0;   // nodes [0, used_end) have been handed out at least once
  uint32_t capacity = 0;  // a power of two, or 0 without storage
  int32_t free_list = -1;
  SQInteger count = 0;
  // A new stamp (see SQSharedState::last_stamp) whenever a key is added or removed: while it
  // stays, every key keeps its node and node address (site caches rely on that).
  uint64_t stamp;

  SQTable(SQSharedState* s, SQInteger initial);  // room for `initial` keys (a few when 0)
  ~SQTable() override { ReleaseStorage(); }
  Node* Find(const SQObject& key);
  const Node* Find(const SQObject& key) const { return const_cast<SQTable*>(this)->Find(key); }
  // Find with a remembered node index (see SQFunctionProto::cache).
  Node* FindHinted(const SQObject& key, int32_t& hint) {
    if (uint32_t(hint) < uint32_t(used_end)) {
      Node& n = nodes[size_t(hint)];
      if (n.key._type == key._type && n.key._unVal.pRefCounted == key._unVal.pRefCounted) return &n;
    }
    Node* n = Find(key);
    if (n) hint = int32_t(n - nodes);
    return n;
  }
  bool Get(const SQObject& key, Value& out) const;
  bool Set(const SQObject& key, const SQObject& val);  // existing slot only
  void NewSlot(const SQObject& key, const SQObject& val);
  bool Remove(const SQObject& key);
  void Clear();
  SQTable* Clone() const;
  // Iteration from node index `it`: returns the next used index >= it, or -1.
  int32_t NextUsed(int32_t it) const;
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override;

 private:
  int32_t* Buckets() const { return reinterpret_cast<int32_t*>(nodes + capacity); }
  int32_t* Links() const { return Buckets() + capacity; }
  void Rehash(uint32_t new_capacity);
  // Detaches the storage, leaving an empty table, and then destroys the old nodes: releasing
  // their values may run release hooks, which then see a consistent table.
  void ReleaseStorage();
};

struct SQArray : SQCollectable {
  std::vector<Value> values;
  SQArray(SQSharedState* s, SQInteger size);
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override { values.clear(); }
};

struct SQUserData : SQDelegable {
  SQInteger size = 0;
  SQUserPointer typetag = nullptr;
  SQRELEASEHOOK hook = nullptr;
  void* payload = nullptr;
  SQUserData(SQSharedState* s, SQInteger sz);
  ~SQUserData() override;
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override { delegate.Null(); }
};

struct SQFunctionProto;

// Open outer: `valptr` points into a VM stack (the VM rebases it when the stack moves).
// Closed outer: `valptr` points at `closed`, which owns the value.
struct SQOuter : SQCollectable {
  Value* valptr;
  Value closed;
  int32_t stack_index = 0;
  SQOuter* next_open = nullptr;  // the owning VM's open list, sorted by stack_index descending
  explicit SQOuter(SQSharedState* s) : SQCollectable(OT_OUTER, s), valptr(&closed) {}
  bool IsOpen() const { return valptr != &closed; }
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override { closed.Null(); }
};

struct SQClass;

// Values that follow an object in the same block of memory, made with `new (count) T(...)`.
template <class T>
struct SQTrailingValues {
  static void* operator new(size_t size, uint32_t count) {
    return ::operator new(size + count * sizeof(Value));
  }
  static void operator delete(void* p) { ::operator delete(p); }
  static void operator delete(void* p, uint32_t) { ::operator delete(p); }  // a constructor failed
  Value* Trailing() { return reinterpret_cast<Value*>(static_cast<T*>(this) + 1); }
  const Value* Trailing() const { return reinterpret_cast<const Value*>(static_cast<const T*>(this) + 1); }
};

// The outers (SQOuter each) follow the closure in the same block of memory: one allocation per
// closure, and GET_OUTER reads them at a fixed offset from it. Made by Make, then AddOuter for each.
struct SQClosure : SQCollectable, SQTrailingValues<SQClosure> {
  Value proto;  // OT_FUNCPROTO
  // The prototype's code, literals, frame size and plain argument count (see SQFunctionProto),
  // which never change: calls and returns find them in the closure they already hold, one
  // dependent load sooner than through the prototype.
  const sqc::Instruction* code;
  const Value* literals;
  uint32_t stack_size;
  int32_t plain_nargs;
  uint32_t outer_count = 0;     // outers added so far
  uint32_t outer_room;          // outers the block has room for
  std::vector<Value> defaults;  // default parameter values
  Value env;                    // weakref to the bound environment (bindenv), or null
  Value owner;                  // weakref to the class this closure was stored into (for `base`)
  static SQClosure* Make(SQSharedState* s, SQFunctionProto* p, uint32_t nouters) {
    return new (nouters) SQClosure(s, p, nouters);
  }
  ~SQClosure() override;
  Value* Outers() { return Trailing(); }
  const Value* Outers() const { return Trailing(); }
  void AddOuter(const Value& o) {
    assert(outer_count < outer_room);
    new (&Outers()[outer_count++]) Value(o);
  }
  SQFunctionProto* Proto() const { return proto._unVal.pFunctionProto; }
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override;

 private:
  SQClosure(SQSharedState* s, SQFunctionProto* p, uint32_t room);
};

struct SQNativeClosure;
// The frameless form of a native: it reads its arguments in place (`this` first) and answers true with
// its result, or false, having changed nothing, to have the ordinary function run instead (which then
// raises the error with its own frame on the stack). A built-in's form never calls back into the VM, so
// the interpreter runs it inline; a host's method form (sq_setfastmethod) may, so it runs out of line
// and the caller finds its registers anew afterwards.
using SQFastNative = bool (*)(SQVM* v, const SQNativeClosure* self, Value* args, int32_t nargs,
                              Value& result);

struct SQNativeClosure : SQCollectable {
  SQFUNCTION func;
  // Set only for closures without environment (SetFastForm); a bound copy does not take them. One of
  // the two: `fast` never calls back into the VM, `host_fast` may.
  SQFastNative fast = nullptr;
  SQFastNative host_fast = nullptr;
  SQFASTFUNCTION api_fast = nullptr;  // the host's form (sq_setfastform), which `fast` then calls
  SQFASTMETHOD api_method = nullptr;  // the host's method form (sq_setfastmethod), the same way
  int32_t fast_min_args = 0, fast_max_args = 0;
  static constexpr int32_t kMaxFastArgs = 8;
  std::array<uint32_t, kMaxFastArgs> fast_masks{};
  bool fast_any_types = true;  // no mask narrows the types
  std::vector<Value> outers;   // free variables
  Value name;
  Value env;  // weakref (bindenv) or null
  SQInteger nparamscheck = 0;
  std::vector<SQInteger> typecheck;  // per-parameter type masks (bits of raw types); -1 = any
  // Set by sq_setpropertylookup: as an instance's _get or _set, this closure only looks the key up in
  // the table outers[0] and calls what it finds there, which the VM then does itself (PropertyTable).
  bool property_lookup = false;
  // Set by sq_setnativefield: as an accessor called with an instance whose class has the type tag of
  // one of these entries and whose user pointer is set, this closure reads or writes the entry's field,
  // which the VM then does itself for values of the field's own kind. The first class declared sits
  // inline (a bound class's own accessors); classes bound as derived from it add theirs behind.
  struct Field {
    SQUserPointer tag = nullptr;
    int32_t offset = 0;  // bytes from the user pointer, or with `indirect` from the object it points at
    uint8_t kind = 0;    // SQ_NATIVEFIELD_FLOAT or SQ_NATIVEFIELD_INT32; 0: no field
    bool indirect = false;
  };
  Field field;
  std::vector<Field> derived_fields;
  // The field for instances of the class with type tag `tag`, or null.
  const Field* FieldFor(SQUserPointer tag) const {
    if (field.tag == tag) return field.kind ? &field : nullptr;
    return derived_fields.empty() ? nullptr : DerivedFieldFor(tag);
  }
  const Field* DerivedFieldFor(SQUserPointer tag) const;
  // Declares `declared` (kind not 0) for its tag, replacing what that tag had.
  void DeclareField(const Field& declared);
  SQNativeClosure(SQSharedState* s, SQFUNCTION f) : SQCollectable(OT_NATIVECLOSURE, s), func(f) {}
  // Whether nargs arguments at args (`this` first) pass the parameter count and type masks.
  bool ArgumentsFit(const Value* args, int32_t nargs) const {
    const SQInteger check = nparamscheck;
    if (check != 0 && (check > 0 ? nargs != check : nargs < -check)) return false;
    const int32_t checked = std::min(int32_t(typecheck.size()), nargs);
    for (int32_t k = 0; k < checked; k++)
      if (typecheck[size_t(k)] != -1 &&
          !(_RAW_TYPE(unsigned(args[k]._type)) & unsigned(typecheck[size_t(k)])))
        return false;
    return true;
  }
  // Installs the frameless form for the parameter check as it stands (sq_setparamscheck drops it). The
  // form serves calls of at most max_args arguments; a native whose check admits none has none.
  static constexpr int32_t kFastArgs = 3;
  void SetFastForm(SQFastNative form, int32_t max_args = kFastArgs, bool may_reenter = false) {
    fast = nullptr;
    host_fast = nullptr;
    const SQInteger check = nparamscheck;
    if (max_args > kMaxFastArgs || check > max_args || check < -max_args || env._type != OT_NULL) return;
    fast_min_args = int32_t(check > 0 ? check : check < 0 ? -check : 0);
    fast_max_args = int32_t(check > 0 ? check : max_args);
    fast_any_types = true;
    for (int32_t k = 0; k < kMaxFastArgs; k++) {
      fast_masks[size_t(k)] =
          size_t(k) < typecheck.size() && typecheck[size_t(k)] != -1 ? uint32_t(typecheck[size_t(k)]) : ~0u;
      fast_any_types = fast_any_types && fast_masks[size_t(k)] == ~0u;
    }
    (may_reenter ? host_fast : fast) = form;
  }
  // ArgumentsFit for the calls the frameless form serves.
  bool FastArgumentsFit(const Value* args, int32_t nargs) const {
    if (uint32_t(nargs - fast_min_args) > uint32_t(fast_max_args - fast_min_args)) return false;
    uint32_t missing = 0;
    for (int32_t k = 0; k < nargs; k++)
      missing |= _RAW_TYPE(unsigned(args[k]._type)) & ~fast_masks[size_t(k)];
    return missing == 0;
  }
  // FastArgumentsFit for a host's form, whose closure seldom has type masks.
  bool HostArgumentsFit(const Value* args, int32_t nargs) const {
    if (fast_any_types) return uint32_t(nargs - fast_min_args) <= uint32_t(fast_max_args - fast_min_args);
    return FastArgumentsFit(args, nargs);
  }
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override;
};

// The table of metamethod mm when mm is a property lookup the VM may make itself (see
// sq_setpropertylookup), else null: mm then runs as a call. A lookup bound to an environment would
// see another `this`, so it runs as a call too.
inline SQTable* sq_property_table(const Value& mm) {
  if (mm._type != OT_NATIVECLOSURE) return nullptr;
  const SQNativeClosure* nc = mm._unVal.pNativeClosure;
  if (!nc->property_lookup || nc->env._type != OT_NULL || nc->outers.empty() ||
      nc->outers[0]._type != OT_TABLE)
    return nullptr;
  return nc->outers[0]._unVal.pTable;
}

struct SQClassMember {
  Value val;
  Value attrs;
};

struct SQClass : SQCollectable {
  Value base;                          // OT_CLASS or null
  Value members;                       // OT_TABLE: key -> integer (index << 1 | is_method)
  std::vector<SQClassMember> fields;   // per-instance defaults
  std::vector<SQClassMember> methods;  // methods and statics, stored once
  Value attrs;                         // class-level attributes
  SQUserPointer typetag = nullptr;
  SQInteger udsize = 0;
  SQRELEASEHOOK hook = nullptr;
  bool locked = false;             // an instance exists (or existed)
  uint64_t serial;                 // a stamp (see SQSharedState::last_stamp) for site caches
  int32_t constructor_index = -1;  // into methods
  // Functions stored under a metamethod's name, null where there is none. They are not members:
  // reading, iterating or `rawin` on the class or its instances does not find them, and member
  // lookups never pass them. Last, so that the fields member lookups read share cache lines.
  Value metamethods[MT_LAST];

  SQClass(SQSharedState* s, SQClass* base_class);
  SQTable* Members() const { return members._unVal.pTable; }
  bool GetMember(const SQObject& key, Value& out, bool* is_field = nullptr, int32_t* index = nullptr) const;
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override;
};

// The fields follow the instance in the same block of memory (a class's layout is fixed once it
// has instances): one allocation per instance, and a field is read at a fixed offset from it.
// Made with `new (ss, SQInstance::FieldCount(c)) SQInstance(ss, c)`: the shared state keeps the memory
// of instances with few fields for reuse (SQSharedState::AllocateInstance).
struct SQInstance : SQCollectable, SQTrailingValues<SQInstance> {
  static void* operator new(size_t size, SQSharedState* s, uint32_t count);
  static void operator delete(void* p, SQSharedState* s, uint32_t count);  // a constructor failed
  // Destroys the instance, then hands its memory back to its shared state.
  static void operator delete(SQInstance* p, std::destroying_delete_t);
  Value klass;
  SQUserPointer up = nullptr;
  SQRELEASEHOOK hook = nullptr;
  void* udblock = nullptr;  // class userdata block, `up` points to it
  SQInteger udsize = 0;
  uint32_t field_count = 0;
  SQInstance(SQSharedState* s, SQClass* c);
  ~SQInstance() override;
  static uint32_t FieldCount(const SQClass* c);
  Value* Fields() { return Trailing(); }
  const Value* Fields() const { return Trailing(); }
  SQClass* Class() const { return klass._unVal.pClass; }
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override;
  void RunReleaseHook();
};

inline SQInteger sq_member_encode(int32_t index, bool is_method) {
  return (index << 1) | (is_method ? 1 : 0);
}
