// Numeric constants inside loops, mixed with parameters, defaults, captured locals,
// handlers and calls in the same function.
function p(x) { print(x + "\n") }
function f(a, b = 5, extra = []) {
  local fns = []
  local total = 0
  for (local i = 0; i < 4; i++) {
    local j = i * 3
    fns.append(@() j + a)
    total += (i % 2 == 0) ? 10 : 1
    try { if (i == 2) throw "x" } catch (e) { total += 100 }
  }
  foreach (v in extra) total += v * 1000
  local s = ""
  foreach (fn in fns) s += fn() + ","
  return s + total + ":" + b
}
p(f(1))
p(f(2, 7, [1, 2]))
local k = 0
local w = 0.5
while (k < 10) { w = w * 2.0; k += 2 }
p(w)
local x = 0
do { x = x + 1.5 } while (x < 6.0)
p(x)
local count = 0
for (local n = 0; n < 100; n++) if (n % 7 == 3 && n > 50) count++
p(count)
function g(a, ...) {
  local s = a
  for (local i = 0; i < vargv.len(); i++) s += vargv[i] * 10
  return s
}
p(g(1, 2, 3))
