// Functions: default parameters, varargs, lambdas, closures over shared variables, `this` rules,
// tail calls, `local function`, `function A::B::f`.
function p(x) { print(x + "\n") }
function add(a, b = 10, c = 100) { return a + b + c }
p(add(1))
p(add(1, 2))
p(add(1, 2, 3))
function va(a, ...) {
  local s = a
  foreach (v in vargv) s += v
  return s + ":" + vargv.len()
}
p(va(1))
p(va(1, 2, 3))
local sq = @(x) x * x
p(sq(7))
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
p(fib(20))
function counter() {
  local c = 0
  return { inc = function() { return ++c }, get = function() { return c } }
}
local ctr = counter()
ctr.inc(); ctr.inc()
p(ctr.get())
local fs = []
for (local i = 0; i < 3; i++) { local j = i; fs.append(function() { return i * 10 + j }) }
local out = ""
foreach (f in fs) out += f() + " "
p(out)
local gs = []
foreach (v in [1, 2, 3]) gs.append(@() v)
out = ""
foreach (g in gs) out += g()
p(out)
local n = 0
local f1 = function(a = ++n) { return a }
p(f1() + "," + f1() + "," + n)
local obj = { v = 5, get = function() { return this.v } }
p(obj.get())
v <- 7
local loose = obj.get
p(loose())
function loop(n, acc) { if (n == 0) return acc; return loop(n - 1, acc + 1) }
p(loop(100000, 0))
T <- { U = {} }
function T::U::hello() { return "hi" }
p(T.U.hello())
function outer() { local x = 1; return function() { return function() { x++; return x } } }
local inner = outer()()
inner()
p(inner())
local lf = @(x) x + 1, after = 5
p(lf(after))
local function twice(x) { return x * 2 }
p(twice(4))
local shared = 1
local reader = function() { return shared }
shared = 2
p(reader())
local writer = function() { shared = 30 }
writer()
p(shared)
function noreturn() {}
p(noreturn() == null)
local curry = @(a) @(b) a - b
p(curry(10)(3))
