// Script-to-script calls: what a callee sees in its registers, what keeps the running closure
// alive, and how frames leave (returns, tail calls, errors, the depth limit).

// Fresh locals are null even when the caller left values in the registers the callee reuses.
function fresh(a) { local x; local y; return [a, x == null, y == null]; }
function busy() {
  local s = "left" + "over", t = [1, 2], u = {k = 3};
  local r = (s + t.len() + u.k).len();
  return fresh(r);
}
local got = busy();
print("fresh: " + got[0] + " " + got[1] + " " + got[2] + "\n");

// A foreach's key and value are locals before its first step has written them: what the
// iteration protocol's own code sees of them then is null, not a number a returned callee left.
function leave_numbers(a, b, c) { local d = a * 2, e = b + 0.5, f = c - 1; return 0; }
class Probe {
  function _nexti(prev) {
    local l = ::getstackinfos(2).locals;
    ::print("probe: " + typeof l.k + " " + typeof l.v + "\n");
    return prev == null ? 0 : null;
  }
  function _get(key) { return "got " + key; }
}
function walk() { foreach (k, v in Probe()) {} }
function after_numbers() { leave_numbers(11, 22, 33); walk(); }
after_numbers();

// A closure that drops the last other reference to itself keeps running.
local holder = {fn = null};
holder.fn = function(n) {
  holder.fn = null;
  collectgarbage();
  local parts = [];
  for (local i = 0; i < n; i++) parts.append(i * i);
  return parts.len() + ":" + parts[n - 1];
};
print("self-dropping: " + holder.fn(4) + "\n");

// ... also when it was reached by a tail call (the frame that named it is gone).
local t = {};
t.a <- function(n) { return t.b(n + 1); };
t.b <- function(n) { delete t.b; collectgarbage(); return "b got " + n; };
print("tail-dropping: " + t.a(1) + "\n");

// Argument binding next to exact-arity calls: defaults, vargv, too few/many, bound environments.
function def(a, b = 10, c = 20) { return a + b + c; }
function va(a, ...) { return a + vargv.len(); }
function exact(a, b) { return a * b; }
local env = {v = 7};
local bound = (function(k) { return this.v * k; }).bindenv(env);
class Ctor {
  v = 0;
  constructor(a, b = 2) { this.v = this.sum(a, b); }
  function sum(a, b) { return a + b; }
}
local calls = [
  @() def(1), @() def(1, 2), @() def(1, 2, 3), @() va(1), @() va(1, 2, 3), @() exact(6, 7),
  @() exact(1), @() exact(1, 2, 3), @() def(), @() bound(3), @() Ctor(1).v, @() Ctor(1, 5).v,
  @() Ctor(),
];
foreach (i, f in calls) {
  try { print("call " + i + ": " + f() + "\n"); } catch (e) { print("call " + i + ": " + e + "\n"); }
}

// Results land in the caller's register whatever the callee leaves behind, and errors unwind
// through exact-arity frames to the right handler.
function leaf(n) { if (n < 2) return n; return leaf(n - 1) + leaf(n - 2); }
function none() {}
function thrower(n) { if (n == 0) throw "bottom"; return thrower(n - 1) + 1; }
print("results: " + leaf(15) + " " + (none() == null) + " " + [leaf(5), leaf(6)].len() + "\n");
try { thrower(50); } catch (e) { print("caught: " + e + "\n"); }
print("after error: " + leaf(10) + "\n");

// Deep but finite recursion runs; the depth limit stops unbounded recursion with a catchable error,
// and the VM keeps working.
function depth(n) { return n == 0 ? 0 : 1 + depth(n - 1); }
print("depth: " + depth(150000) + "\n");
function deep(n) { return 1 + deep(n + 1); }
try { deep(0); } catch (e) { print("deep: " + e + "\n"); }
print("after overflow: " + leaf(12) + "\n");

// Generators resumed from frames at different depths keep their own state.
function gen(n) { for (local i = 0; i < n; i++) yield i * 10; return -1; }
local g = gen(3);
function pull(g, depth) { return depth == 0 ? resume g : pull(g, depth - 1); }
print("gen: " + pull(g, 0) + " " + pull(g, 5) + " " + pull(g, 2) + " " + pull(g, 1) + "\n");

// The debug hook sees every call and return, and nothing once it is removed.
enabledebuginfo(true);
local traced = compilestring("function tsq(x) { return x * x; }\nfunction ttwice(x) { return tsq(x) + tsq(x); }\nreturn ttwice(3);", "traced");
enabledebuginfo(false);
local events = [];
setdebughook(function(type, src, line, fname) { if (type != 'l') events.append(type.tochar() + fname); });
local r1 = traced();
setdebughook(null);
local r2 = traced();
print("hook: " + r1 + " " + r2 + " ");
foreach (e in events) print(e + " ");
print("\n");
