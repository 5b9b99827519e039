#include "objects.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "vm.h"

// Releasing an object can release its children, which can release theirs: a long chain
// (a linked list of a million tables) would recurse that deep. The first release on this thread
// becomes the owner of a work list; releases that happen while it runs are queued and freed by
// the loop below, so the C++ stack depth stays constant.
static thread_local std::vector<SQRefCounted*>* g_pending_release = nullptr;

static void clear_weakref(SQRefCounted* o) {
  if (o->weakref) {
    o->weakref->target = sqobj_null();
    o->weakref = nullptr;
  }
}

static void destroy_object(SQRefCounted* o) {
  clear_weakref(o);
  delete o;
}

void sqvm_release_object(SQRefCounted* o) {
  if (o->objtype == OT_STRING) {  // owns nothing, so it can go at once, and often does
    clear_weakref(o);
    SQString* s = static_cast<SQString*>(o);
    s->ss->FreeString(s);
    return;
  }
  if (g_pending_release) {
    try {
      g_pending_release->push_back(o);
      return;
    } catch (...) {
      // No memory to queue it (this runs in destructors): free it now, on the C++ stack.
    }
    destroy_object(o);
    return;
  }
  std::vector<SQRefCounted*> pending;
  g_pending_release = &pending;
  destroy_object(o);
  while (!pending.empty()) {
    SQRefCounted* next = pending.back();
    pending.pop_back();
    destroy_object(next);
  }
  g_pending_release = nullptr;
}

// ---- collectable chain ---------------------------------------------------------------------

SQCollectable::SQCollectable(SQObjectType t, SQSharedState* s) : SQRefCounted(t), ss(s) {
  gc_next = ss->gc_chain;
  if (gc_next) gc_next->gc_prev = this;
  ss->gc_chain = this;
}

SQCollectable::~SQCollectable() {
  if (gc_prev)
    gc_prev->gc_next = gc_next;
  else
    ss->gc_chain = gc_next;
  if (gc_next) gc_next->gc_prev = gc_prev;
}

// ---- strings -------------------------------------------------------------------------------

void SQString::operator delete(void* p) { ::operator delete(p); }

SQString::~SQString() { ss->UnlinkString(this); }

// Word-at-a-time hash. Strings up to 256 bytes are hashed whole; longer ones (built by repeated
// concatenation, read from files) hash their length, both ends and 32 evenly spread words, so
// interning stays linear in the string length.
static inline uint64_t load_word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

static inline uint64_t mix_word(uint64_t h, uint64_t w) {
  h ^= w;
  h *= 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 29);
}

SQHash sq_hash_bytes(const char* s, size_t len) {
  uint64_t h = 0xC2B2AE3D27D4EB4FULL ^ (uint64_t(len) * 0x165667B19E3779F9ULL);
  if (len < 8) {
    uint64_t w = 0;
    std::memcpy(&w, s, len);
    h = mix_word(h, w);
  } else if (len <= 256) {
    size_t i = 0;
    for (; i + 32 <= len; i += 32) {  // unrolled: the same words in the same order
      h = mix_word(h, load_word(s + i));
      h = mix_word(h, load_word(s + i + 8));
      h = mix_word(h, load_word(s + i + 16));
      h = mix_word(h, load_word(s + i + 24));
    }
    for (; i + 8 <= len; i += 8) h = mix_word(h, load_word(s + i));
    h = mix_word(h, load_word(s + len - 8));
  } else {
    size_t step = (len - 8) / 32;
    for (size_t k = 0; k < 32; k++) h = mix_word(h, load_word(s + k * step));
    h = mix_word(h, load_word(s + len - 8));
  }
  return static_cast<SQHash>(h ^ (h >> 32));
}

static SQHash mix_pointer(const void* p) {
  uint64_t x = reinterpret_cast<uintptr_t>(p);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<SQHash>(x);
}

SQHash sq_hash_value(const SQObject& o) {
  switch (o._type) {
    case OT_STRING: return o._unVal.pString->hash;
    // Integers hash to themselves: dense keys then fill consecutive buckets (cache friendly).
    case OT_INTEGER:
    case OT_BOOL: return static_cast<SQHash>(o._unVal.nInteger);
    case OT_FLOAT: {
      uint32_t b;
      std::memcpy(&b, &o._unVal.fFloat, 4);
      return b * 2654435761u ^ 0x5bd1e995u;
    }
    case OT_NULL: return 0;
    default: return mix_pointer(o._unVal.pUserPointer);
  }
}

bool sq_raw_equal(const SQObject& a, const SQObject& b) {
  if (a._type == b._type) {
    if (a._type == OT_FLOAT) return std::memcmp(&a._unVal.fFloat, &b._unVal.fFloat, 4) == 0;
    if (a._type == OT_INTEGER || a._type == OT_BOOL) return a._unVal.nInteger == b._unVal.nInteger;
    if (a._type == OT_NULL) return true;
    return a._unVal.pUserPointer == b._unVal.pUserPointer;
  }
  if (a._type == OT_INTEGER && b._type == OT_FLOAT) return SQFloat(a._unVal.nInteger) == b._unVal.fFloat;
  if (a._type == OT_FLOAT && b._type == OT_INTEGER) return a._unVal.fFloat == SQFloat(b._unVal.nInteger);
  return false;
}

// Table keys: like equality, but int and float keys never share a slot.
static inline bool key_equal(const SQObject& a, const SQObject& b) {
  if (a._type != b._type) return false;
  if (a._type == OT_FLOAT) return std::memcmp(&a._unVal.fFloat, &b._unVal.fFloat, 4) == 0;
  if (a._type == OT_INTEGER || a._type == OT_BOOL) return a._unVal.nInteger == b._unVal.nInteger;
  return a._unVal.pUserPointer == b._unVal.pUserPointer;
}

// ---- weak references ---------------------------------------------------------------------------

SQWeakRef::~SQWeakRef() {
  if (target._type != OT_NULL && sq_isrefcounted_type(target._type))
    target._unVal.pRefCounted->weakref = nullptr;
}

// ---- tables --------------------------------------------------------------------------------

namespace {
// A table block for `capacity` nodes: the nodes (not yet constructed), bucket heads all -1, links.
SQTable::Node* allocate_table_block(uint32_t capacity) {
  size_t bytes = size_t(capacity) * (sizeof(SQTable::Node) + 2 * sizeof(int32_t));
  auto* nodes = static_cast<SQTable::Node*>(::operator new(bytes));
  int32_t* buckets = reinterpret_cast<int32_t*>(nodes + capacity);
  std::fill(buckets, buckets + capacity, -1);
  return nodes;
}
}  // namespace

SQTable::SQTable(SQSharedState* s, SQInteger initial) : SQDelegable(OT_TABLE, s), stamp(++s->last_stamp) {
  // A literal's size when it has one (records of two or three fields are common and many), else room
  // for a few keys added one by one.
  uint32_t n = initial > 0 ? 1 : 4;
  while (n < uint64_t(initial) && n < (uint32_t(1) << 30)) n <<= 1;
  nodes = allocate_table_block(n);
  capacity = n;
}

void SQTable::ReleaseStorage() {
  Node* old = nodes;
  int32_t old_used = used_end;
  nodes = nullptr;
  capacity = 0;
  used_end = 0;
  free_list = -1;
  count = 0;
  if (!old) return;
  for (int32_t i = 0; i < old_used; i++) old[i].~Node();
  ::operator delete(old);
}

SQTable::Node* SQTable::Find(const SQObject& key) {
  if (key._type == OT_NULL || capacity == 0) return nullptr;
  SQHash h = sq_hash_value(key) & (capacity - 1);
  const int32_t* links = Links();
  for (int32_t i = Buckets()[h]; i >= 0; i = links[i])
    if (key_equal(nodes[i].key, key)) return &nodes[i];
  return nullptr;
}

bool SQTable::Get(const SQObject& key, Value& out) const {
  const Node* n = Find(key);
  if (!n) return false;
  out = n->val;
  return true;
}

bool SQTable::Set(const SQObject& key, const SQObject& val) {
  Node* n = Find(key);
  if (!n) return false;
  n->val = val;
  return true;
}

// Keys and values move to the new block (no script can run meanwhile); the old one is then freed.
void SQTable::Rehash(uint32_t new_capacity) {
  Node* fresh = allocate_table_block(new_capacity);  // first: a failure leaves the table as it was
  Node* old = nodes;
  int32_t old_used = used_end;
  stamp = ++ss->last_stamp;
  nodes = fresh;
  capacity = new_capacity;
  used_end = 0;
  free_list = -1;
  count = 0;
  int32_t* buckets = Buckets();
  int32_t* links = Links();
  for (int32_t i = 0; i < old_used; i++) {
    Node& o = old[i];
    if (o.key._type != OT_NULL) {
      int32_t idx = used_end++;
      Node* n = new (&nodes[idx]) Node{std::move(o.key), std::move(o.val)};
      SQHash h = sq_hash_value(n->key) & (capacity - 1);
      links[idx] = buckets[h];
      buckets[h] = idx;
      count++;
    }
    o.~Node();
  }
  ::operator delete(old);
}

void SQTable::NewSlot(const SQObject& key, const SQObject& val) {
  if (Node* n = Find(key)) {
    n->val = val;
    return;
  }
  stamp = ++ss->last_stamp;
  if (uint64_t(count) + 1 > capacity) Rehash(capacity ? capacity * 2 : 4);
  int32_t idx;
  if (free_list >= 0) {
    idx = free_list;
    free_list = Links()[idx];
    nodes[idx].key = key;
    nodes[idx].val = val;
  } else {
    idx = used_end;
    new (&nodes[idx]) Node{Value(key), Value(val)};
    used_end++;
  }
  int32_t* buckets = Buckets();
  SQHash h = sq_hash_value(key) & (capacity - 1);
  Links()[idx] = buckets[h];
  buckets[h] = idx;
  count++;
}

bool SQTable::Remove(const SQObject& key) {
  if (key._type == OT_NULL || capacity == 0) return false;
  SQHash h = sq_hash_value(key) & (capacity - 1);
  int32_t* links = Links();
  int32_t* link = &Buckets()[h];
  while (*link >= 0) {
    int32_t idx = *link;
    Node& n = nodes[idx];
    if (key_equal(n.key, key)) {
      stamp = ++ss->last_stamp;
      *link = links[idx];
      Value dead_key = std::move(n.key), dead_val = std::move(n.val);
      links[idx] = free_list;
      free_list = idx;
      count--;
      return true;
    }
    link = &links[idx];
  }
  return false;
}

void SQTable::Clear() {
  stamp = ++ss->last_stamp;
  ReleaseStorage();
}

SQTable* SQTable::Clone() const {
  SQTable* t = new SQTable(ss, count);
  for (int32_t i = 0; i < used_end; i++)
    if (nodes[i].key._type != OT_NULL) t->NewSlot(nodes[i].key, nodes[i].val);
  t->delegate = delegate;
  return t;
}

int32_t SQTable::NextUsed(int32_t it) const {
  for (int32_t i = it < 0 ? 0 : it; i < used_end; i++)
    if (nodes[i].key._type != OT_NULL) return i;
  return -1;
}

void SQTable::Traverse(const SQValueVisitor& visit) {
  visit(delegate);
  for (int32_t i = 0; i < used_end; i++) {
    Node& n = nodes[i];
    if (n.key._type == OT_NULL) continue;
    visit(n.key);
    visit(n.val);
  }
}

void SQTable::Finalize() {
  delegate.Null();
  Clear();
}

// ---- arrays, userdata, outers ------------------------------------------------------------------

SQArray::SQArray(SQSharedState* s, SQInteger size) : SQCollectable(OT_ARRAY, s) {
  if (size > kMaxArraySize) throw SQOutOfMemory{};
  values.resize(size_t(size < 0 ? 0 : size));
}

void SQArray::Traverse(const SQValueVisitor& visit) {
  for (Value& v : values) visit(v);
}

SQUserData::SQUserData(SQSharedState* s, SQInteger sz) : SQDelegable(OT_USERDATA, s), size(sz) {
  if (sz > kMaxContainerSize) throw SQOutOfMemory{};
  payload = std::calloc(1, size_t(sz > 0 ? sz : 1));
  if (!payload) throw SQOutOfMemory{};
}

// Hooks run in destructors: API calls inside them report failures by result and run no script
// (see SQSharedState::release_hook_nesting), and whatever the host's hook throws stops here.
static void run_release_hook(SQSharedState* ss, SQRELEASEHOOK hook, SQUserPointer p,
                             SQInteger size) noexcept {
  int outer = ss->release_hook_nesting, outer_limit = ss->native_nesting_limit;
  ss->release_hook_nesting = ss->native_nesting;
  ss->native_nesting_limit = ss->native_nesting;
  try {
    hook(p, size);
  } catch (...) {
  }
  ss->release_hook_nesting = outer;
  ss->native_nesting_limit = outer_limit;
}

SQUserData::~SQUserData() {
  if (hook) run_release_hook(ss, hook, payload, size);
  std::free(payload);
}

void SQUserData::Traverse(const SQValueVisitor& visit) { visit(delegate); }

void SQOuter::Traverse(const SQValueVisitor& visit) {
  if (!IsOpen()) visit(closed);
}

// ---- closures ------------------------------------------------------------------------------

static_assert(sizeof(SQClosure) % alignof(Value) == 0, "outers follow the closure");

SQClosure::SQClosure(SQSharedState* s, SQFunctionProto* p, uint32_t room)
    : SQCollectable(OT_CLOSURE, s),
      code(p->code.data()),
      literals(p->literals.data()),
      stack_size(p->stack_size),
      plain_nargs(p->plain_nargs),
      outer_room(room) {
  proto = Value::Ref(OT_FUNCPROTO, p);
}

SQClosure::~SQClosure() {
  Value* o = Outers();
  for (uint32_t i = 0; i < outer_count; i++) o[i].~Value();
}

void SQClosure::Traverse(const SQValueVisitor& visit) {
  Value* o = Outers();
  for (uint32_t i = 0; i < outer_count; i++) visit(o[i]);
  for (Value& d : defaults) visit(d);
}

void SQClosure::Finalize() {
  Value* o = Outers();
  for (uint32_t i = 0; i < outer_count; i++) o[i].Null();
  defaults.clear();
  env.Null();
  owner.Null();
}

void SQNativeClosure::Traverse(const SQValueVisitor& visit) {
  for (Value& o : outers) visit(o);
}

void SQNativeClosure::Finalize() {
  outers.clear();
  env.Null();
}

const SQNativeClosure::Field* SQNativeClosure::DerivedFieldFor(SQUserPointer tag) const {
  for (const Field& f : derived_fields)
    if (f.tag == tag) return &f;
  return nullptr;
}

void SQNativeClosure::DeclareField(const Field& declared) {
  if (!field.kind || field.tag == declared.tag) {
    field = declared;
    return;
  }
  for (Field& f : derived_fields)
    if (f.tag == declared.tag) {
      f = declared;
      return;
    }
  derived_fields.push_back(declared);
}

// ---- classes and instances ---------------------------------------------------------------------

SQClass::SQClass(SQSharedState* s, SQClass* b) : SQCollectable(OT_CLASS, s), serial(++s->last_stamp) {
  if (b) {
    base = Value::Ref(OT_CLASS, b);
    SQTable* copy = b->Members()->Clone();
    members = Value::Ref(OT_TABLE, copy);
    fields = b->fields;
    methods = b->methods;
    typetag = b->typetag;
    udsize = b->udsize;
    hook = b->hook;
    constructor_index = b->constructor_index;
    std::copy(std::begin(b->metamethods), std::end(b->metamethods), std::begin(metamethods));
  } else {
    members = Value::Ref(OT_TABLE, new SQTable(s, 0));
  }
}

bool SQClass::GetMember(const SQObject& key, Value& out, bool* is_field, int32_t* index) const {
  Value code;
  if (!Members()->Get(key, code)) return false;
  SQInteger c = code._unVal.nInteger;
  int32_t idx = c >> 1;
  bool method = c & 1;
  if (is_field) *is_field = !method;
  if (index) *index = idx;
  out = method ? methods[idx].val : fields[idx].val;
  return true;
}

void SQClass::Traverse(const SQValueVisitor& visit) {
  visit(base);
  visit(members);
  visit(attrs);
  for (Value& m : metamethods) visit(m);
  for (auto& m : fields) {
    visit(m.val);
    visit(m.attrs);
  }
  for (auto& m : methods) {
    visit(m.val);
    visit(m.attrs);
  }
}

void SQClass::Finalize() {
  base.Null();
  attrs.Null();
  for (Value& m : metamethods) m.Null();
  fields.clear();
  methods.clear();
  if (members._type == OT_TABLE) Members()->Clear();
}

static_assert(sizeof(SQInstance) % alignof(Value) == 0, "fields follow the instance");

uint32_t SQInstance::FieldCount(const SQClass* c) { return uint32_t(c->fields.size()); }

void* SQInstance::operator new(size_t size, SQSharedState* s, uint32_t count) {
  return s->AllocateInstance(size + count * sizeof(Value), count);
}

void SQInstance::operator delete(void* p, SQSharedState* s, uint32_t count) { s->RecycleInstance(p, count); }

void SQInstance::operator delete(SQInstance* p, std::destroying_delete_t) {
  SQSharedState* s = p->ss;
  const uint32_t count = p->field_count;  // all constructed: the destructor never runs on a failed one
  p->~SQInstance();
  s->RecycleInstance(p, count);
}

SQInstance::SQInstance(SQSharedState* s, SQClass* c) : SQCollectable(OT_INSTANCE, s) {
  klass = Value::Ref(OT_CLASS, c);
  hook = c->hook;
  udsize = c->udsize;
  if (udsize > 0) {
    udblock = std::calloc(1, size_t(udsize));
    if (!udblock) throw SQOutOfMemory{};
    up = udblock;
  }
  // Last: nothing below can fail, so a failed construction leaves no field to release.
  Value* f = Fields();
  for (const auto& m : c->fields) new (&f[field_count++]) Value(m.val);
}

void SQInstance::RunReleaseHook() {
  if (hook) {
    SQRELEASEHOOK h = hook;
    hook = nullptr;
    run_release_hook(ss, h, up, udsize);
  }
}

SQInstance::~SQInstance() {
  RunReleaseHook();
  std::free(udblock);
  Value* f = Fields();
  for (uint32_t i = 0; i < field_count; i++) f[i].~Value();
}

void SQInstance::Traverse(const SQValueVisitor& visit) {
  visit(klass);
  Value* f = Fields();
  for (uint32_t i = 0; i < field_count; i++) visit(f[i]);
}

void SQInstance::Finalize() {
  Value* f = Fields();
  for (uint32_t i = 0; i < field_count; i++) f[i].Null();
  klass.Null();
}

SQObjectType sq_type_of_raw_bit(unsigned bit) {
  static const SQObjectType kByBit[] = {
      OT_NULL,   OT_INTEGER,   OT_FLOAT,   OT_BOOL,          OT_STRING,    OT_TABLE,
      OT_ARRAY,  OT_USERDATA,  OT_CLOSURE, OT_NATIVECLOSURE, OT_GENERATOR, OT_USERPOINTER,
      OT_THREAD, OT_FUNCPROTO, OT_CLASS,   OT_INSTANCE,      OT_WEAKREF,   OT_OUTER};
  return bit < sizeof kByBit / sizeof kByBit[0] ? kByBit[bit] : OT_NULL;
}

const char* sq_type_name(SQObjectType t) {
  switch (t) {
    case OT_NULL: return "null";
    case OT_INTEGER: return "integer";
    case OT_FLOAT: return "float";
    case OT_BOOL: return "bool";
    case OT_STRING: return "string";
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_USERDATA: return "userdata";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: return "function";
    case OT_GENERATOR: return "generator";
    case OT_USERPOINTER: return "userpointer";
    case OT_THREAD: return "thread";
    case OT_FUNCPROTO: return "function";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
    case OT_OUTER: return "outer";
  }
  return "unknown";
}
