// Free variables are captured by reference and outlive their function; defaults bind at creation.
function counter() {
  local n = 0;
  return { inc = function() { return ++n; }, get = function() { return n; } };
}
local c = counter();
c.inc(); c.inc();
print(c.get() + "\n");
local c2 = counter();
print(c2.get() + " " + c.get() + "\n");

// The enclosing function sees writes made through the closure while it runs.
function outer() {
  local v = 1;
  local set = function(x) { v = x; };
  set(5);
  return v;
}
print(outer() + "\n");

// for-loop counters are one shared variable; locals in the body are fresh per iteration.
local shared = [], fresh = [];
for (local i = 0; i < 3; i++) {
  local j = i;
  shared.append(function() { return i; });
  fresh.append(function() { return j; });
}
print(shared[0]() + " " + shared[2]() + " " + fresh[0]() + " " + fresh[2]() + "\n");

// Nested capture through two levels.
function level1() { local x = "deep"; return function() { return function() { return x; }; }; }
print(level1()()() + "\n");

// Default parameters are evaluated when the closure is created.
local k = 1;
local f = function(a = k * 10) { return a; };
k = 2;
print(f() + " " + f(3) + "\n");

// Varargs arrive in vargv.
function va(first, ...) { return first + ":" + vargv.len() + (vargv.len() ? ":" + vargv[vargv.len() - 1] : ""); }
print(va(1) + " " + va(1, 2, 3) + "\n");

// `this` follows the call form; bindenv fixes it.
local obj = { name = "obj", who = function() { return this.name; } };
local other = { name = "other" };
other.who <- obj.who;
print(obj.who() + " " + other.who() + " " + obj.who.call(other) + " " + obj.who.bindenv(obj).call(other) + "\n");

// Tail calls do not grow the call stack.
function loop(n) { if (n == 0) return "tail done"; return loop(n - 1); }
print(loop(200000) + "\n");

// A try block's locals that closures captured stay theirs after an error left the block, though
// the catch variable and later code reuse the registers (here, the callee register of a call
// whose function is referenced nowhere else).
local get_caught, set_caught;
try {
  local x = "try local";
  get_caught = function() { return x; };
  set_caught = function(v) { x = v; };
  throw "leave";
} catch (e) { }
(function() { set_caught("set in callee"); local parts = ["callee", "ran"]; return parts; })();
local reused = "reused";
print("caught capture: " + get_caught() + " " + reused + "\n");

// A bound copy shares the original's outers: a change through either is seen by both.
local counter = 0;
local bump = function(k) { counter += k; return this.tag + counter; };
local env = {tag = "bound "};  // bindenv holds it weakly
local bound_bump = bump.bindenv(env);
print(bound_bump(2) + " " + bump.call({tag = "plain "}, 3) + " " + bound_bump(0) + " " + counter + "\n");
