// Free variables are captured by reference: shared between closures and the enclosing function,
// kept after it returns, fresh per iteration for locals declared inside a loop body.
function p(x) { print(x + "\n") }
function make() {
  local n = 0
  local inc = function() { n++ }
  local get = function() { return n }
  inc(); inc()
  n += 10
  return [inc, get]
}
local pair = make()
pair[0]()
p(pair[1]())
function adder(x) { return @(y) x + y }
p(adder(3)(4))
function l1() { local a = "A"; return function() { local b = "B"; return function() { return a + b } } }
p(l1()()())
local fns = []
local i = 0
while (i < 3) { local c = i * 2; fns.append(@() c); i++ }
p(fns[0]() + fns[1]() + fns[2]())
local keep = null
for (local k = 0; k < 5; k++) { local kk = k; keep = @() kk; if (k == 2) break }
local other = 100, more = 200
p(keep())
local late = 1
local see = @() late
late = 2
p(see())
local acc = 0
local add = function(v) { acc += v }
add(5); add(6)
p(acc)
local step = 0
local gen = function() { while (true) { step++; yield step } }
local g = gen()
resume g; resume g
p(step)
