#include "gc.h"

#include <cstdint>

namespace {
inline SQCollectable* as_collectable(const SQObject& o) {
  switch (o._type) {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_USERDATA:
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
    case OT_GENERATOR:
    case OT_THREAD:
    case OT_CLASS:
    case OT_INSTANCE:
    case OT_OUTER: return static_cast<SQCollectable*>(o._unVal.pRefCounted);
    default: return nullptr;
  }
}

// Releases a batch of objects after breaking their links, so cycles fall apart.
void free_batch(std::vector<SQCollectable*>& objs) {
  for (SQCollectable* o : objs) o->Finalize();
  for (SQCollectable* o : objs) {
    if (--o->refs == 0) sqvm_release_object(o);
  }
}
}  // namespace

std::vector<SQCollectable*> sq_gc_find_unreachable(SQSharedState* ss) {
  for (SQCollectable* o = ss->gc_chain; o; o = o->gc_next) {
    o->gc_refs = o->refs > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(o->refs);
    o->gc_reachable = false;
  }
  auto subtract = [](const SQObject& v) {
    if (SQCollectable* c = as_collectable(v)) c->gc_refs--;
  };
  for (SQCollectable* o = ss->gc_chain; o; o = o->gc_next) o->Traverse(subtract);
  // Open outers are held by their VM's open list (one reference not visible as a value).
  std::vector<SQCollectable*> work;
  for (SQCollectable* o = ss->gc_chain; o; o = o->gc_next) {
    if (o->gc_refs > 0) {
      o->gc_reachable = true;
      work.push_back(o);
    }
  }
  auto mark = [&work](const SQObject& v) {
    SQCollectable* c = as_collectable(v);
    if (c && !c->gc_reachable) {
      c->gc_reachable = true;
      work.push_back(c);
    }
  };
  while (!work.empty()) {
    SQCollectable* o = work.back();
    work.pop_back();
    o->Traverse(mark);
  }
  std::vector<SQCollectable*> unreachable;
  for (SQCollectable* o = ss->gc_chain; o; o = o->gc_next) {
    if (!o->gc_reachable) {
      o->refs++;
      unreachable.push_back(o);
    }
  }
  return unreachable;
}

SQInteger sq_gc_collect(SQSharedState* ss) {
  std::vector<SQCollectable*> dead = sq_gc_find_unreachable(ss);
  SQInteger n = SQInteger(dead.size());
  free_batch(dead);
  return n;
}

void sq_gc_destroy_all(SQSharedState* ss, SQCollectable* keep) {
  sq_gc_collect(ss);
  // What is left is held from outside the runtime (host handles, leaked references): break
  // every link, then free the objects regardless of their counts.
  std::vector<SQCollectable*> rest;
  for (SQCollectable* o = ss->gc_chain; o; o = o->gc_next)
    if (o != keep) {
      o->refs++;
      rest.push_back(o);
    }
  for (SQCollectable* o : rest) o->Finalize();
  std::vector<SQCollectable*> alive;
  for (SQCollectable* o : rest) {
    if (o->refs == 1) {
      o->refs = 0;
      sqvm_release_object(o);
    } else {
      o->refs--;
      alive.push_back(o);
    }
  }
  // Objects kept only by host handles: the handles dangle after sq_close by contract.
  for (SQCollectable* o : alive) {
    o->refs = 0;
    sqvm_release_object(o);
  }
}
