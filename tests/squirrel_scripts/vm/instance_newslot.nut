// `inst.k <- v` reaches the class's _newslot for a key that names no member; members, and classes
// without _newslot, keep the new slot error.
dofile("../_cases.nut");

class Store {
  field = 0;
  seen = null;
  constructor() { seen = {}; }
  function method() { return "method"; }
  function _newslot(k, v) { seen[k] <- v; }
  function _get(k) { if (k in seen) return seen[k]; throw null; }
}
class Plain { field = 0; }
class Refusing { function _newslot(k, v) { throw "refused " + k; } }
class Derived extends Store {}

local s = Store(), p = Plain(), d = Derived();
run([
  ["new key", function() { s.k <- 5; return s.k; }],
  ["again replaces", function() { s.k <- "x"; return s.k; }],
  ["integer key", function() { s[3] <- "three"; return s[3]; }],
  ["result of the expression", @() (s.r <- 7)],
  ["field stays an error", function() { s.field <- 1; return s.field; }],
  ["method stays an error", function() { s.method <- 1; return s.method(); }],
  ["null key", function() { s[null] <- 1; }],
  ["without _newslot", function() { p.k <- 1; }],
  ["without _newslot, field", function() { p.field <- 1; }],
  ["plain assignment still _set", function() { s.other = 1; }],
  ["error inside _newslot", function() { Refusing().k <- 1; }],
  ["inherited _newslot", function() { d.n <- 9; return d.n; }],
]);
