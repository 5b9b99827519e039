// Instance member access sites remember the class and member they saw last: each case makes a
// site see something else the second time.

class A {
  x = 1; y = 2;
  function who() { return "A" + this.x; }
  function bump() { this.x += 10; return this; }
}
class B extends A {
  z = 3;
  function who() { return "B" + this.x + "/" + base.who(); }
}
class C {  // the same names at other indices
  q = 0; y = 20; x = 10;
  function who() { return "C" + this.x; }
  function bump() { this.x += 100; return this; }
}
function show(o) { return o.who() + " y=" + o.y + " x=" + o.bump().x; }
foreach (o in [A(), B(), C(), A(), C()]) print(show(o) + "\n");

// Methods and statics replaced after the sites cached them, and methods added later.
class M {
  v = 5;
  static tag = "old";
  function get() { return this.v; }
}
local m = M();
function probe(o) { return o.get() + " " + o.tag + " " + ("extra" in o ? o.extra() : "-"); }
print(probe(m) + "\n");
M.get <- function() { return this.v * 100; };
M.newmember("tag", "new", null, true);
M.extra <- function() { return "added"; };
print(probe(m) + "\n");
try { M.w <- 1; } catch (e) { print("new field: " + e + "\n"); }
// ... and through _newmember, which stores each member under another name.
M._newmember <- function(k, v, attrs, isstatic) { print("_newmember " + k + "\n"); M.rawnewmember("x" + k, v, attrs, isstatic); };
M.get <- function() { return "unreached"; };
M.xget <- function() { return "renamed"; };
print(probe(m) + " " + m.xget() + " " + m.xxget() + "\n");

// _get and _set see only the names the class lacks, also at sites that saw a member before.
class Dyn {
  real = "member";
  function _get(k) { return "got " + k; }
  function _set(k, v) { ::print("set " + k + "=" + v + "\n"); }
}
function readreal(o) { return o.real; }
function writereal(o) { o.real = "written"; }
print(readreal(Dyn()) + "\n");
class NoReal { function _get(k) { return "fallback " + k; } function _set(k, v) { ::print("fallback set " + k + "\n"); } }
print(readreal(NoReal()) + "\n");
local d = Dyn(); writereal(d); print(d.real + "\n");
writereal(NoReal());
try { readreal(A()); } catch (e) { print("missing: " + e + "\n"); }

// A class made anew each round, with the member at another index each time, at one site.
function gety(o) { return o.y; }
function sety(o, v) { o.y = v; }
local total = 0;
for (local k = 0; k < 40; k++) {
  local K = k % 2 == 0 ? class { y = 0; pad = 0; } : class { pad = 0; pad2 = 0; y = 0; };
  local o = K();
  sety(o, k);
  total += gety(o) + (o.pad == 0 ? 0 : 1000);
}
print("rounds: " + total + "\n");

// A weak reference in a field reads as its target.
class Holder { ref = null; }
local h = Holder(), target = [1, 2, 3];
h.ref = target.weakref();
function readref(o) { return o.ref; }
print("weak: " + readref(h).len() + " " + (readref(h) == target) + "\n");
target = null;
print("weak after: " + (readref(h) == null) + "\n");

// ... and so does a weak reference stored as a method or static, when it is called.
class WeakMembers { function m() { return "own"; } static s = null; }
function target_fn() { return "target " + (this instanceof WeakMembers); }
WeakMembers.m <- target_fn.weakref();
WeakMembers.s <- target_fn.weakref();
local wm = WeakMembers();
local wkey = "m";
print("weak method: " + wm.m() + ", " + wm[wkey]() + ", " + wm.s() + ", " + typeof wm.m + "\n");

// Past 65535 sites in one function, the later ones share one cache slot.
class P { a = 1; b = 2; function f() { return "f"; } function g() { return "g"; } }
local body = "s += o.a;\n", lines = 1;
while (lines < 65536) { body += body; lines *= 2; }
local many = compilestring("local o = vargv[0]; local s = 0;\n" + body + "return [s, o.a, o.b, o.f(), o.g(), o.b, o.a];");
local r = many(P());
print("shared slot: " + r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + " " + r[5] + " " + r[6] + "\n");
