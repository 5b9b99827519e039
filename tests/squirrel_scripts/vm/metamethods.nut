// Arithmetic, comparison, call, typeof, tostring and lookup metamethods of classes and delegates.
class V {
  x = 0; y = 0;
  constructor(a, b) { x = a; y = b; }
  function _add(o) { return ::V(x + o.x, y + o.y); }
  function _sub(o) { return ::V(x - o.x, y - o.y); }
  function _mul(o) { return ::V(x * o, y * o); }
  function _div(o) { return ::V(x / o, y / o); }
  function _modulo(o) { return ::V(x % o, y % o); }
  function _unm() { return ::V(-x, -y); }
  function _tostring() { return "(" + x + "," + y + ")"; }
  function _cmp(o) { return x < o.x ? -1 : (x > o.x ? 1 : 0); }
  function _typeof() { return "vec"; }
  function _get(k) { if (k == "len2") return x * x + y * y; throw null; }
  function _call(env, a) { return x * a; }
}
local a = V(1, 2), b = V(3, 4);
print((a + b) + " " + (b - a) + " " + (a * 3) + " " + (b / 2) + " " + (b % 2) + " " + (-a) + "\n");
print((a < b) + " " + (a > b) + " " + (a <= a) + " " + (a <=> b) + " " + (a == V(1, 2)) + "\n");
print(typeof a + " " + type(a) + " " + a.len2 + " " + a(10) + "\n");
try { a.nope; } catch (e) { print(e + "\n"); }
try { 1 + a; } catch (e) { print(e + "\n"); }
// An instance left of a string joins its text; without the operator's metamethod the error names both.
local joined = a + "!", summed = a + b;
print(joined + " " + summed.x + "\n");
class Plain {}
try { local p = Plain() * 2; } catch (e) { print(e + "\n"); }

// Table metamethods live in the delegate, never in the table itself.
local d = {
  _get = function(k) { return "dyn_" + k; },
  _set = function(k, v) { ::print("set " + k + "=" + v + "\n"); },
  _newslot = function(k, v) { ::print("newslot " + k + "\n"); },
  _delslot = function(k) { return "del " + k; },
  _add = function(o) { return "added " + o; },
  shared = 1
};
local t = {}.setdelegate(d);
print(t.foo + " " + (t + 5) + "\n");
t.bar = 5;
t.baz <- 6;
t.shared = 2;
print(d.shared + " " + ("shared" in t) + " " + t.rawin("shared") + "\n");
print((delete t.q) + " " + ("baz" in t) + "\n");
local own = { _add = function(o) { return 0; } };
try { own + 1; } catch (e) { print(e + "\n"); }

// _cloned runs on the copy, _nexti drives foreach.
class B { n = 0; function _cloned(orig) { n = orig.n + 1; } }
local b1 = B();
local b2 = clone b1;
print(b1.n + " " + b2.n + "\n");
class It {
  function _nexti(prev) { if (prev == null) return 0; return prev < 2 ? prev + 1 : null; }
  function _get(k) { return k * 10; }
}
foreach (k, v in It()) print(k + ":" + v + " ");
print("\n");
try { foreach (k in B()) {} } catch (e) { print(e + "\n"); }

// _cmp must return an integer; == never calls a metamethod.
class Bad { function _cmp(o) { return "x"; } }
try { Bad() < Bad(); } catch (e) { print(e + "\n"); }
class Zero { function _cmp(o) { return 0; } }
local z1 = Zero(), z2 = Zero();
print((z1 == z2) + " " + (z1 <= z2) + " " + (z1 >= z2) + "\n");

// _inherited runs with the new class before its body; _newmember intercepts member declarations.
class Base {
  function _inherited(attrs) { ::print("inherited " + (attrs == null ? "null" : attrs.tag) + "\n"); }
  function _newmember(k, v, attrs, isstatic) { ::print("member " + k + " " + isstatic + "\n"); this.rawnewmember(k, v, attrs, isstatic); }
}
class Derived extends Base </ tag = 7 /> { m = 1; static s = 2; }
print(Derived.m + " " + Derived.s + "\n");
