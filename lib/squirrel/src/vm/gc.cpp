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
  // What is left is held from outside the runtime (host handles, leaked references). Each object
  // carries one extra reference of ours until it is freed, so a release made while others are
  // destroyed (a class drops the members table Finalize leaves it) never frees one behind our back.
  std::vector<SQCollectable*> pending;
  for (SQCollectable* o = ss->gc_chain; o; o = o->gc_next)
    if (o != keep) {
      o->refs++;
      pending.push_back(o);
    }
  for (SQCollectable* o : pending) o->Finalize();
  // Host handles dangle after sq_close by contract: their counts go now, and a handle released by a
  // release hook during the close finds nothing left to release.
  for (SQCollectable* o : pending) {
    if (auto held = ss->host_refs.find(o); held != ss->host_refs.end()) {
      o->refs -= held->second;
      ss->host_refs.erase(held);
    }
  }
  // Free what only our reference holds, over and over: each round's destructors drop the references
  // that kept objects of the next round.
  while (!pending.empty()) {
    std::vector<SQCollectable*> kept;
    for (SQCollectable* o : pending) {
      if (o->refs == 1) {
        o->refs = 0;
        sqvm_release_object(o);
      } else {
        kept.push_back(o);
      }
    }
    if (kept.size() == pending.size()) {
      // References nothing accounts for (a leak in native code): free regardless.
      for (SQCollectable* o : kept) {
        o->refs = 0;
        sqvm_release_object(o);
      }
      break;
    }
    pending.swap(kept);
  }
  // Weak references are no collectables, so the loops above never see them: the counts host handles
  // hold on them go as well, and one that nothing else holds is freed (its target is gone or going).
  for (auto held = ss->host_refs.begin(); held != ss->host_refs.end();) {
    SQRefCounted* o = held->first;
    if (o->objtype != OT_WEAKREF) {
      ++held;
      continue;
    }
    o->refs -= held->second;
    held = ss->host_refs.erase(held);
    if (o->refs == 0) sqvm_release_object(o);
  }
}
