// Reference counting frees at once; the cycle collector frees cycles; weak references follow.
local t = {};
local w = t.weakref();
print(typeof w + " " + (w.ref() == t) + " " + (t.weakref() == w) + "\n");
t = null;
print((w.ref() == null) + "\n");

// Weakrefs stored in containers read as their targets.
local target = [1, 2];
local holder = { slot = target.weakref() };
local arr = [target.weakref()];
print(typeof holder.slot + " " + typeof arr[0] + " " + holder.slot.len() + "\n");
target = null;
print(typeof holder.slot + " " + typeof arr[0] + "\n");

// Scalars are their own weak references.
print((5).weakref() + " " + (1.5).weakref() + " " + true.weakref() + "\n");

// A self-referencing array survives until collectgarbage().
local a = [];
a.append(a);
local wa = a.weakref();
a = null;
print(typeof wa.ref() + "\n");
print(resurrectunreachable().len() + "\n");
collectgarbage();
print((wa.ref() == null) + " " + (resurrectunreachable() == null) + "\n");

// Instance cycles and closures capturing themselves are collected too.
class Node { next = null; }
local n1 = Node(), n2 = Node();
n1.next = n2; n2.next = n1;
local wn = n1.weakref();
n1 = null; n2 = null;
function make_cycle() { local self = {}; self.fn <- function() { return self; }; return self.weakref(); }
local wf = make_cycle();
print((wn.ref() != null) + " " + (wf.ref() != null) + "\n");
print((collectgarbage() > 0) + " " + (wn.ref() == null) + " " + (wf.ref() == null) + "\n");
print(collectgarbage() + "\n");

// bindenv holds its environment weakly.
local env = { v = "bound" };
local getter = (function() { return this == null ? "gone" : this.v; }).bindenv(env);
print(getter() + " ");
env = null;
print(getter() + "\n");
