// Error texts the VM raises, one case per row (the script prints each caught message).
local t = {}, arr = [1], s = "abc";
class C { x = 1; static st = 2; function m() {} }
local inst = C();
local cases = [
  @() t.missing,
  @() arr[5],
  @() arr[-1],
  @() s[3],
  @() null.foo,
  function() { t.zz = 1; },
  function() { local n = null; n.foo = 1; },
  function() { arr[1] = 0; },
  function() { arr[0] <- 5; },
  function() { t[null] <- 1; },
  function() { inst.y = 1; },
  function() { inst.m = 1; },
  function() { inst.y <- 1; },
  function() { C.x = 3; },
  function() { delete inst.x; },
  function() { delete arr[0]; },
  function() { delete t.nothere; },
  @() null + 1,
  @() [] * 2,
  @() 5 / 0,
  @() 5 % 0,
  @() -2147483648 / -1,
  @() -2147483648 % -1,
  @() 1.0 & 1,
  @() ~1.5,
  @() -"s",
  @() "a" < 1,
  @() 1.5 < true,
  @() true < {},
  @() (5)(),
  @() inst(),
  @() clone 5,
  @() 1 instanceof 2,
  function() { foreach (x in 5) {} },
  function() { class D extends t {} },
  function() { C.y <- 2; },
  @() undefined_global,
  function() { undefined_global = 1; },
  @() (function(a, b) {})(1),
  @() (function(a) {})(1, 2),
];
foreach (i, f in cases) {
  try { print(i + ": " + f() + "\n"); } catch (e) { print(i + ": " + e + "\n"); }
}
