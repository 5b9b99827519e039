// try/catch/throw: values of any type, runtime errors, nesting, leaving a try by break,
// continue and return.
function p(x) { print(x + "\n") }
try { throw "boom" } catch (e) { p("caught " + e) }
try { local x = null; x.foo } catch (e) { p(e) }
try { local z = 0; 1 / z } catch (e) { p(e) }
function thrower() { throw {code = 7} }
try { thrower() } catch (e) { p(e.code) }
try { throw null } catch (e) { p(e == null) }
try {
  try { throw "inner" } catch (e) { throw e + "!" }
} catch (e) { p(e) }
local i = 0
while (true) { try { i++; if (i == 3) break } catch (e) {} }
p(i)
local hits = 0
for (local k = 0; k < 4; k++) { try { if (k % 2) continue; hits++ } catch (e) {} }
p(hits)
try {
  for (local k = 0; k < 2; k++) { try { break } catch (e) { p("wrong") } }
  throw "after"
} catch (e) { p(e) }
function f() { try { return "ret" } catch (e) {} return "no" }
p(f())
function g() { local t = {}; return t.missing }
try { g() } catch (e) { p(e) }
local e = "outer"
try { throw "x" } catch (e) {}
p(e)
function deep(n) { if (n == 0) throw "bottom"; return deep(n - 1) }
try { deep(50) } catch (err) { p(err) }
local after_catch = 0
try { throw 1 } catch (x) { after_catch = x + 1 }
p(after_catch)
