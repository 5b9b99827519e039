// Cycle collector over the shared state's chain of collectable objects.
#pragma once

#include <vector>

#include "vm.h"

// Finds the objects that only other chain members reference (trial deletion: subtract the
// references found inside the chain from each object's count; what stays positive is held from
// outside, and everything it reaches is alive). Returns them with one added reference each.
std::vector<SQCollectable*> sq_gc_find_unreachable(SQSharedState* ss);

// Frees unreachable cycles; returns how many objects were freed.
SQInteger sq_gc_collect(SQSharedState* ss);

// sq_close: drops every object of the chain except `keep`, running release hooks, whatever still
// references them (host handles included).
void sq_gc_destroy_all(SQSharedState* ss, SQCollectable* keep);
