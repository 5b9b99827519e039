// Generators: lazy start, yield/resume values, return value, states, foreach, errors.
function counter(limit) {
  local i = 0;
  while (i < limit) yield i++;
  return "done";
}
local g = counter(2);
print(typeof g + " " + g.getstatus() + "\n");
print(resume g + " " + resume g + " " + resume g + " " + g.getstatus() + "\n");
try { resume g; } catch (e) { print(e + "\n"); }
try { resume 3; } catch (e) { print(e + "\n"); }

// foreach resumes once per iteration and ignores the returned value.
foreach (i, v in counter(3)) print(i + "=" + v + " ");
print("\n");

// Locals survive between resumes.
function acc() { local sum = 0; for (;;) { yield sum; sum += 1; } }
local a = acc();
print(resume a + " " + resume a + " " + resume a + "\n");

// A generator that resumes itself is running; an error inside kills it.
function selfish() { yield resume gen2; }
gen2 <- selfish();
try { resume gen2; } catch (e) { print(e + "\n"); }
print(gen2.getstatus() + "\n");
function failing() { yield 1; throw "boom"; }
local f = failing();
resume f;
try { resume f; } catch (e) { print(e + " " + f.getstatus() + "\n"); }

// Generator functions called through call() still make generators.
function two() { yield "a"; yield "b"; }
local viaCall = two.call(this);
print(resume viaCall + resume viaCall + "\n");

// try/catch inside a generator survives a yield.
function guarded() { try { yield 1; throw "inner"; } catch (e) { yield "caught " + e; } }
local gg = guarded();
print(resume gg + " " + resume gg + "\n");

// Locals captured by closures stay shared with the generator across yields, and after it dies.
function shared_gen() { local i = 0; local f = function() { return i; }; while (i < 3) { yield f(); i++; } }
foreach (v in shared_gen()) print(v + " ");
print("\n");
function keeper() { local x = 1; yield function() { return x; }; x = 5; yield null; }
local k = keeper();
local getter = resume k;
print(getter() + " ");
resume k;
print(getter() + " ");
k = null;
print(getter() + "\n");
