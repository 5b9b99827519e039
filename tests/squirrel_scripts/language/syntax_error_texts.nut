// The texts of compile errors for misplaced tokens: a character that starts no token is reported
// where it stands, the end of input inside a block finds no expression, `case`/`default` outside a
// switch leave a block without its `}`, and a few constructions name what they refuse.
dofile("../_cases.nut");
local sources = [
  "local a = $",
  "local $ = 1",
  "local a = 1 ` 2",
  "foo(\\)",
  "function f() {",
  "if (1) {",
  "{ local a = 1",
  "switch (1) { case 1: local a = 1",
  "switch (1) {",
  "function f() { case 1: }",
  "if (1) { default: }",
  "case 1:",
  "switch (1) { case 1: break; default: }",
  "function f(a b) {}",
  "function f(a, ...) {}",
  "function f(..., a) {}",
  "++1",
  "1++",
  "local a = f()++",
  "--(1 + 2)",
  "return \"\\",
  "return \"",
  "return '",
  "return @\"",
  "return \"abc",
  "return \"a\\qb\"",
  "local a = {}; delete (a)",
  "local t = {x = 1}; delete (t.x)",
  "local i = 0; delete (i)",
  "local i = 0; delete i",
  "local t = {x = 1}; return delete (t).x",
  "local b = 1; local t = {a = b ++ [1]}",
  "local b = 1; local t = {a = b ++ [1] = 2}; return t[1] + t.a",
  "local b = 1; return (b++ + 1) + \" \" + b",
];
run(sources.map(@(src) [src, function() {
  local r = compilestring(src).pcall({});
  return r == null ? "compiles" : "compiles, returns " + r;
}]));
