// Bare names inside methods: members of the instance `this` (fields, methods, statics, inherited or
// overridden ones), then the root table, with every other rule of a lookup through `this` (_get,
// delegates of a table `this`, weak references). Each site is run several times and with several
// kinds of `this`, so that what a site remembers from one call must not leak into the next.

::later <- "root later"
::shared <- "root shared"

// One function used as a method of two classes whose members sit at different places, and called on
// tables: each call must read its own `this`.
function reader() { return v }
function writer(x) { v = x; return v }
class P { v = "P.v"; function read() { return reader.call(this) } }
P.get <- reader
P.put <- writer
class Q { a = 1; b = 2; v = "Q.v" }
Q.get <- reader
Q.put <- writer
local p = P(), q = Q();
local seen = [];
for (local k = 0; k < 3; k++) {
    seen.append(p.get());
    seen.append(q.get());
    seen.append(reader.call({v = "table " + k}));
}
print(seen.reduce(@(acc, s) acc + " | " + s) + "\n");
print(p.put("P new") + " " + q.put("Q new") + " " + p.v + " " + q.v + " " + q.a + " " + q.b + "\n");

// Fields, statics, methods and the root table by bare name; a class lacking a member reaches the root
// table, and a derived class that adds it is seen by the same site.
class Base {
    n = 0
    static label = "Base"
    function bump(k) { n += k; return n }
    function describe() { return label + ":" + n + ":" + later + ":" + who() }
    function who() { return "base" }
}
class Derived extends Base {
    later = "Derived.later"
    function who() { return "derived" }
}
local b = Base(), d = Derived();
for (local k = 0; k < 2; k++) print(b.describe() + " " + d.describe() + "\n");
b.bump(2);
d.bump(5);
d.bump(1);
print(b.describe() + " " + d.describe() + "\n");
::later = "root later, changed";
print(b.describe() + " " + d.describe() + "\n");

// A field holding a weak reference reads as its target; one whose target died reads as null.
class Holder {
    ref = null
    function target() { return ref }
}
local keep = [1, 2, 3];
local h = Holder();
h.ref = keep.weakref();
print(typeof h.target() + " " + h.target().len() + "\n");
keep = null;
print(typeof h.target() + "\n");

// A missing member goes to _get before the root table; writes of a missing member go to the root
// table when it has the slot, and raise otherwise.
class Meta {
    x = 1
    function _get(key) {
        if (key == "virtual") return "from _get";
        throw null;
    }
    function readVirtual() { return virtual }
    function readShared() { return shared }
    function writeShared(val) { shared = val }
    function writeNowhere() { nowhere = 1 }
}
local m = Meta();
for (local k = 0; k < 2; k++) print(m.readVirtual() + " " + m.readShared() + "\n");
m.writeShared("root shared, written from a method");
print(::shared + " " + m.readShared() + "\n");
try {
    m.writeNowhere();
} catch (e) {
    print("write of a missing name: " + e + "\n");
}

// _set is for missing members only: a field written by bare name never reaches it, `this.name` of a
// missing one does.
::setlog <- [];
class Guarded {
    f = 0
    function _set(key, val) { ::setlog.append(key + "=" + val) }
    function writeField(x) { f = x; f += 1; return f }
    function writeMissing(x) { this.missing = x }
}
local guarded = Guarded();
print(guarded.writeField(5) + " " + guarded.writeField(7) + " " + guarded.f + " [" + ::setlog.len() + "]\n");
guarded.writeMissing(3);
print("_set saw: " + ::setlog[0] + "\n");

// A table `this` with a delegate: its own slot once added, the delegate's before and after.
function readName() { return name }
local proto = {name = "from delegate"};
local t = {}.setdelegate(proto);
local out = [];
out.append(readName.call(t));
t.name <- "own";
out.append(readName.call(t));
delete t.name;
out.append(readName.call(t));
proto.name = "delegate changed";
out.append(readName.call(t));
print(out.reduce(@(acc, s) acc + ", " + s) + "\n");

// A local function held as an outer, reassigned between calls: callers see the new one.
local f = function(x) { return x };
local g = function(x) { return f(x) * 2 };
local before = g(1);
f = function(x) { return x + 100 };
print(before + " " + g(1) + "\n");
local fib;
fib = function(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) };
local fib10 = fib(10);
local real = fib;
fib = function(n) { return -1 };
print(fib10 + " " + real(10) + "\n");
