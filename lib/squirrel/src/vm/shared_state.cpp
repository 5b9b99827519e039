#include <cstring>
#include <new>

#include "vm.h"

static const char* const kMetaMethodNames[MT_LAST] = {
    "_add",   "_sub", "_mul",  "_div",    "_unm",     "_modulo",  "_set",      "_get",       "_typeof",
    "_nexti", "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited"};

SQSharedState::SQSharedState() {
  strings.assign(256, nullptr);
  for (int i = 0; i < MT_LAST; i++) metamethod_names[i] = Str(kMetaMethodNames[i]);
  constructor_name = Str("constructor");
  out_of_memory = Str("out of memory");
  for (unsigned bit = 0; bit < 32; bit++) type_names[bit] = Str(sq_type_name(sq_type_of_raw_bit(bit)));
  registry = sq_new_table(this);
  consts = sq_new_table(this);
}

SQSharedState::~SQSharedState() {
  for (Value& m : metamethod_names) m.Null();
  constructor_name.Null();
  out_of_memory.Null();
  registry.Null();
  consts.Null();
  for (Value& d : default_delegates) d.Null();
  for (Value& n : type_names) n.Null();
  // Whatever strings are left (held by leaked host handles) are freed with the table.
  for (SQString*& head : strings) {
    while (head) {
      SQString* s = head;
      head = s->chain_next;
      if (s->weakref) s->weakref->target = sqobj_null();
      s->ss = nullptr;
      ::operator delete(static_cast<void*>(s));
    }
  }
  const auto free_all = [](FreeBlock*& head) {
    while (head) {
      FreeBlock* b = head;
      head = b->next;
      ::operator delete(static_cast<void*>(b));
    }
  };
  for (FreeBlock*& head : instance_pool) free_all(head);
  for (FreeBlock*& head : string_pool) free_all(head);
}

// Sanitizer builds free every block, so that stale pointers into freed strings and instances get caught.
#if defined(__SANITIZE_ADDRESS__)
static constexpr bool kPoolMemory = false;
#else
static constexpr bool kPoolMemory = true;
#endif

// Inlined into both ways of interning: each runs once per new string.
inline SQString* SQSharedState::FindInterned(SQHash h, const char* s, size_t len) const {
  for (SQString* p = strings[h & (strings.size() - 1)]; p; p = p->chain_next)
    if (p->hash == h && size_t(p->len) == len && std::memcmp(p->data, s, len) == 0) return p;
  return nullptr;
}

inline SQString* SQSharedState::LinkString(SQString* str, SQHash h) {
  if (string_count + 1 > strings.size()) {
    std::vector<SQString*> grown(strings.size() * 2, nullptr);
    for (SQString* head : strings) {
      while (head) {
        SQString* next = head->chain_next;
        size_t nb = head->hash & (grown.size() - 1);
        head->chain_next = grown[nb];
        grown[nb] = head;
        head = next;
      }
    }
    strings.swap(grown);
  }
  size_t b = h & (strings.size() - 1);
  str->hash = h;
  str->chain_next = strings[b];
  strings[b] = str;
  string_count++;
  return str;
}

// A fresh, unlinked string over memory from AllocateString.
static inline SQString* construct_string(SQSharedState* ss, void* memory, size_t len) {
  SQString* str = ::new (memory) SQString();
  str->ss = ss;
  str->len = SQInteger(len);
  str->data[len] = 0;
  return str;
}

SQString* SQSharedState::NewStringBlock(size_t len) {
  if (len > size_t(kMaxContainerSize)) throw SQOutOfMemory{};
  return construct_string(this, AllocateString(len), len);
}

// A block from a free list of a pool (null when it is empty), and a block put back on one (or freed when
// the list holds `depth` blocks already).
static inline void* pop_block(SQSharedState::FreeBlock*& head, uint32_t& size) {
  SQSharedState::FreeBlock* b = head;
  if (b) {
    head = b->next;
    size--;
  }
  return b;
}

static inline void push_block(SQSharedState::FreeBlock*& head, uint32_t& size, uint32_t depth, void* block) {
  if (!kPoolMemory || size >= depth) {
    ::operator delete(block);
    return;
  }
  auto* b = static_cast<SQSharedState::FreeBlock*>(block);
  b->next = head;
  head = b;
  size++;
}

inline void SQSharedState::RecycleStringMemory(void* s, size_t len) {
  size_t cls = len / 16;
  if (cls >= kStringPoolClasses) return ::operator delete(s);
  push_block(string_pool[cls], string_pool_size[cls], kStringPoolDepth, s);
}

SQString* SQSharedState::Intern(const char* s, size_t len) {
  if (len > size_t(kMaxContainerSize)) throw SQOutOfMemory{};
  SQHash h = sq_hash_bytes(s, len);
  if (SQString* p = FindInterned(h, s, len)) return p;
  SQString* str = construct_string(this, AllocateString(len), len);
  if (len) std::memcpy(str->data, s, len);
  return LinkString(str, h);
}

SQString* SQSharedState::InternBlock(SQString* str) {
  size_t len = size_t(str->len);
  SQHash h = sq_hash_bytes(str->data, len);
  if (SQString* p = FindInterned(h, str->data, len)) {
    RecycleStringMemory(str, len);  // never linked, so there is nothing to undo
    return p;
  }
  return LinkString(str, h);
}

void* SQSharedState::AllocateString(size_t len) {
  size_t cls = len / 16;
  if (!kPoolMemory || cls >= kStringPoolClasses) return ::operator new(sizeof(SQString) + len);
  if (void* b = pop_block(string_pool[cls], string_pool_size[cls])) return b;
  return ::operator new(sizeof(SQString) + 16 * (cls + 1));
}

void* SQSharedState::AllocateInstance(size_t size, uint32_t fields) {
  if (kPoolMemory && fields < kInstancePoolClasses)
    if (void* b = pop_block(instance_pool[fields], instance_pool_size[fields])) return b;
  return ::operator new(size);
}

void SQSharedState::RecycleInstance(void* block, uint32_t fields) {
  if (fields >= kInstancePoolClasses) return ::operator delete(block);
  push_block(instance_pool[fields], instance_pool_size[fields], kInstancePoolDepth, block);
}

void SQSharedState::FreeString(SQString* s) {
  size_t len = size_t(s->len);
  s->~SQString();
  RecycleStringMemory(s, len);
}

void SQSharedState::UnlinkString(SQString* s) {
  size_t b = s->hash & (strings.size() - 1);
  for (SQString** link = &strings[b]; *link; link = &(*link)->chain_next) {
    if (*link == s) {
      *link = s->chain_next;
      string_count--;
      return;
    }
  }
}

Value SQSharedState::Str(const char* s, size_t len) { return Value::Ref(OT_STRING, Intern(s, len)); }
Value SQSharedState::Str(const char* s) { return Str(s, std::strlen(s)); }

Value sq_new_table(SQSharedState* ss, SQInteger cap) { return Value::Ref(OT_TABLE, new SQTable(ss, cap)); }
Value sq_new_array(SQSharedState* ss, SQInteger size) { return Value::Ref(OT_ARRAY, new SQArray(ss, size)); }

Value sq_weakref_of(const SQObject& o) {
  if (!sq_isrefcounted_type(o._type)) return Value(o);
  SQRefCounted* r = o._unVal.pRefCounted;
  if (!r->weakref) {
    SQWeakRef* w = new SQWeakRef();
    w->target = o;
    r->weakref = w;
  }
  return Value::Ref(OT_WEAKREF, r->weakref);
}

Value sq_weak_target(const SQObject& weak) {
  if (weak._type != OT_WEAKREF) return Value(weak);
  return Value(weak._unVal.pWeakRef->target);
}
