// Generators: yield and resume, the final return value, foreach over a generator, dead generators.
function p(x) { print(x + "\n") }
function gen(n) { for (local i = 0; i < n; i++) yield i; return "done" }
local g = gen(3)
p(resume g)
p(resume g)
p(resume g)
p(resume g)
try { resume g } catch (e) { p(e) }
local out = ""
foreach (v in gen(4)) out += v
p(out)
local keys = ""
foreach (i, v in gen(2)) keys += i + "=" + v + " "
p(keys)
function fibgen() {
  local a = 0, b = 1
  while (true) { yield a; local t = a + b; a = b; b = t }
}
local fg = fibgen()
local fibs = ""
for (local k = 0; k < 8; k++) fibs += (resume fg) + " "
p(fibs)
p(typeof fg)
function bare() { yield; }
local bg = bare()
p(resume bg == null)
local obj = { start = 10, function items() { yield start + 1; yield start + 2 } }
foreach (v in obj.items()) p(v)
function tailgen(n) { if (n > 0) return gen(n); yield 0 }
p(typeof tailgen(1))
