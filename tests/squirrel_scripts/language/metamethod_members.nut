// Functions declared under a metamethod's name are the class's metamethods, not its members: reading,
// `in`, rawin, rawget, attributes and foreach do not find them, on the class, its instances or through
// `base`, while the operators use them (inherited, or added later with <-). Other names starting with
// `_`, and `constructor`, are ordinary members.
dofile("../_cases.nut");

class A {
  v = 0;
  _note = "field";
  </ doc = "method attrs" />
  function _helper() { return "helper"; }
  constructor(x) { v = x; }
  </ doc = "metamethod attrs" />
  function _add(o) { return A(v + o.v); }
  function _tostring() { return "A(" + v + ")"; }
  function m() { return "m"; }
}
class B extends A {
  function _add(o) { return base._add(o); }
}
class C extends A {}
local members = [];
foreach (k, v in A) members.append(k);
members.sort();

run([
  ["A(1) + A(2)", @() A(1) + A(2)],
  ["A._add", @() A._add],
  ["A._tostring", @() A._tostring],
  ["A(1)._tostring", @() A(1)._tostring],
  ["A.rawin(\"_add\")", @() A.rawin("_add")],
  ["A(1).rawin(\"_tostring\")", @() A(1).rawin("_tostring")],
  ["\"_add\" in A", @() "_add" in A],
  ["\"_tostring\" in A(1)", @() "_tostring" in A(1)],
  ["A.rawget(\"_add\")", @() A.rawget("_add")],
  ["A.getattributes(\"_add\")", @() A.getattributes("_add")],
  ["A.setattributes(\"_add\", null)", @() A.setattributes("_add", null)],
  ["foreach over A", @() members.reduce(@(a, b) a + " " + b)],
  ["B(1) + B(2) (base._add)", @() B(1) + B(2)],
  ["C(1) + C(2) (inherited)", @() C(1) + C(2)],
  ["C.rawin(\"_add\")", @() C.rawin("_add")],
  // Near cases: other names starting with `_`, and the constructor, are members.
  ["A(1)._note", @() A(1)._note],
  ["A(1)._helper()", @() A(1)._helper()],
  ["A.getattributes(\"_helper\").doc", @() A.getattributes("_helper").doc],
  ["A.rawin(\"constructor\")", @() A.rawin("constructor")],
  ["typeof A.constructor", @() typeof A.constructor],
]);

// Added after the first instance, a metamethod serves that instance too, and is still no member.
local a = A(5);
A._sub <- function(o) { return A(v - o.v); };
A._cmp <- function(o) { return v - o.v; };
run([
  ["A(5) - A(3)", @() a - A(3)],
  ["A(5) > A(3)", @() a > A(3)],
  ["A._sub", @() A._sub],
  ["A.rawin(\"_cmp\")", @() A.rawin("_cmp")],
]);

// Every metamethod name, whichever way the function is stored.
local names = ["_add", "_sub", "_mul", "_div", "_modulo", "_unm", "_typeof", "_get", "_set", "_newslot",
               "_delslot", "_tostring", "_newmember", "_inherited", "_cmp", "_call", "_cloned", "_nexti"];
local ways = {
  newslot = function(K, name) { K[name] <- function(...) { return null; }; },
  newmember = function(K, name) { K.newmember(name, function(...) { return null; }); },
  rawnewmember = function(K, name) { K.rawnewmember(name, function(...) { return null; }, {tag = 1}, true); },
  rawset = function(K, name) { K.rawset(name, function(...) { return null; }); },
};
local seen = 0;
foreach (way, store in ways) {
  foreach (name in names) {
    local K = class { x = 1; };
    store(K, name);
    local found = [];
    foreach (k, v in K) found.append(k);
    if (K.rawin(name) || name in K || name in K.instance() || found.len() != 1) print(way + " " + name + " is a member\n");
    seen++;
  }
}
print(seen + " stored, none a member\n");

// _newmember and _inherited act on the class being declared; _newmember sees metamethods too.
class Logged {
  function _newmember(k, v, attrs, isstatic) {
    ::print("_newmember " + k + "\n");
    rawnewmember(k, v, attrs, isstatic);
  }
  function _inherited(attrs) { ::print("_inherited\n"); }
}
class Child extends Logged {
  x = 1;
  function _tostring() { return "child " + x; }
}
run([
  ["\"\" + Child()", @() "" + Child()],
  ["Child.rawin(\"_tostring\")", @() Child.rawin("_tostring")],
]);

// A native class's metamethods are not members either: blob's own _get answers a read of "_get".
local b = blob(2);
run([
  ["blob(2)._get", @() b._get],
  ["\"_get\" in blob(2)", @() "_get" in b],
  ["typeof blob(2)", @() typeof b],
  ["blob(2)[1]", @() b[1]],
]);
