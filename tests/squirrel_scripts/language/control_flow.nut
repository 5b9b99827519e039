// if/else, loops (fused counting loops and general ones), break/continue, switch, foreach.
function p(x) { print(x + "\n") }
local s = 0
for (local i = 0; i < 10; i++) s += i
p(s)
s = 0
for (local i = 10; i > 0; i -= 3) s += i
p(s)
s = 0
for (local i = 0; i <= 4; ++i) s += i
p(s)
s = ""
for (local i = 0, j = 3; i < j; i++, j--) s += i + ":" + j + " "
p(s)
local f = 0.5
for (local x = 0; x < 2; x++) f += x
p(f)
local n = 0
while (n < 5) n++
p(n)
do n--
while (n > 2)
p(n)
do { n += 10 } while (false)
p(n)
s = 0
for (local i = 0; i < 10; i++) {
  if (i % 2) continue
  if (i > 6) break
  s += i
}
p(s)
local out = ""
foreach (v in [1, 2, 3]) out += v
p(out)
out = ""
foreach (i, v in ["a", "b"]) out += i + v
p(out)
local t = {x = 1, y = 2, z = 3}
local sum = 0
foreach (k, v in t) sum += v
p(sum)
out = ""
foreach (c in "hi") out += c + ","
p(out)
function sw(x) {
  local r = ""
  switch (x) {
    case 1: r += "one "
    case 2: r += "two "; break
    case "s": r += "str "; break
    default: r += "other "
  }
  return r
}
p(sw(1))
p(sw(2))
p(sw("s"))
p(sw(9))
p(sw(1.0))
function sign(x) { if (x < 0) return -1; else if (x == 0) return 0; else return 1 }
p(sign(-5) + "," + sign(0) + "," + sign(3))
local count = 0
for (local i = 0; i < 3; i++) for (local j = 0; j < 3; j++) { if (j == 1) break; count++ }
p(count)
local k = 0, evens = 0
while (k < 6) { k++; if (k % 2) continue; evens++ }
p(evens)
local m = 0
for (;;) { if (++m == 4) break }
p(m)
switch (5) { case 1: p("no") }
local cases = ""
local probe = function(v) { cases += v; return v }
switch (2) { case probe(1): case probe(2): case probe(3): cases += "!" }
p(cases)
local w = 0
while (w < 3) { w++; switch (w) { case 2: continue; default: out += w } }
p(out)
p("end")
