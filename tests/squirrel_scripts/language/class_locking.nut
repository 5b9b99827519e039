// After the first instance a class takes only functions through <- (new methods, replaced methods and
// statics, metamethods); any other value raises, on a new name as on a field, a static or a method. A
// static may still be set through newmember(..., true).
dofile("../_cases.nut");

class L {
  f = 1;
  static s = 2;
  function m() { return "m"; }
}
L.s <- 3;  // before the first instance anything goes
L.f <- 4;
local l = L();
run([
  ["before: L.s, l.f", @() L.s + " " + l.f],
  ["L.s <- 5", function() { L.s <- 5; return L.s; }],
  ["L.m <- 5", function() { L.m <- 5; return L.m; }],
  ["L.f <- 5", function() { L.f <- 5; return L.f; }],
  ["L.fresh <- 5", function() { L.fresh <- 5; return L.fresh; }],
  ["L.m <- function", function() { L.m <- @() "new m"; return l.m(); }],
  ["L.s <- function", function() { L.s <- @() "static fn"; return L.s(); }],
  ["L.added <- function", function() { L.added <- @() "added"; return l.added(); }],
  ["L._tostring <- function", function() { L._tostring <- @() "an L"; return "" + l; }],
  ["L.newmember(\"s\", 7, null, true)", function() { L.newmember("s", 7, null, true); return L.s; }],
  ["L.newmember(\"t\", 8, null, true)", function() { L.newmember("t", 8, null, true); return l.t; }],
  ["L.newmember(\"g\", 9)", function() { L.newmember("g", 9); return L.g; }],
]);
