// Instance fields: defaults copied per instance, inherited layouts, clones that share nothing, and the
// values a dropped or collected instance held are released.
class Empty {}
class Many {
  constructor() { for (local i = 0; i < 40; i++) this["f" + i] = i * i; }
}
for (local i = 0; i < 40; i++) Many.rawset("f" + i, null);
class Base { a = 1; b = [1, 2]; function sum() { return a + b.len(); } }
class Derived extends Base { c = "c"; d = null; }

local e = Empty();
print(typeof e + " " + (e instanceof Empty) + "\n");
local m = Many();
local total = 0;
for (local i = 0; i < 40; i++) total += m["f" + i];
print(total + "\n");

local d1 = Derived(), d2 = Derived();
d1.a = 10;
d1.b.append(3);  // the default array is shared, as in 3.0: every instance holds the same one
d1.d = {x = 1};
print(d1.sum() + " " + d2.sum() + " " + d1.c + " " + (d2.d == null) + "\n");

local copy = clone d1;
copy.a = 20;
copy.d = "other";
print(d1.a + " " + copy.a + " " + d1.d.x + " " + copy.d + " " + copy.c + "\n");

// Dropping the last reference to an instance releases its fields at once.
local held = {};
local w = held.weakref();
local owner = Derived();
owner.d = held;
held = null;
print((w.ref() != null) + " ");
owner = null;
print((w.ref() == null) + "\n");

// A cycle through a field is collected, and what else it held goes with it.
local inner = {};
local wi = inner.weakref();
local p = Derived(), q = Derived();
p.d = q;
q.d = p;
p.c = inner;
inner = null;
p = null;
q = null;
collectgarbage();
print((wi.ref() == null) + "\n");
