// Assignment, new slot, compound assignment, ++/--, name resolution through this and the root.
function p(x) { print(x + "\n") }
local t = {}
t.a <- 1
t["b"] <- 2
p(t.a + t.b)
local a = 1, b
b = a = 7
p(a + b)
local s = "x"
s += 1
p(s)
s++
p(s)
local i = 5
p(i++)
p(i)
p(++i)
p(i--)
p(--i)
t.a += 10
p(t.a)
t.a++
p(t.a)
--t.a
p(t.a)
local arr = [1, 2, 3]
local j = 0
arr[j++] += 10
p(arr[0] + " " + j)
g <- 100
p(g)
g += 1
p(::g)
function setg() { g = 5 }
setg()
p(g)
local r = (g = 9, g + 1)
p(r)
a *= 3
p(a)
a /= 2
p(a)
a %= 4
p(a)
a -= 5
p(a)
try { undefined_name = 1 } catch (e) { p(e) }
try { local q = {}; q.missing = 1 } catch (e) { p(e) }
local tt = {x = 1}
local y = tt.x = 3
p(y + tt.x)
local log = ""
function tag(x) { log += x; return x }
local tbl = {}
tbl[tag("k")] <- tag("v")
p(log + " " + tbl.k)
local env = {val = 1, function bump() { val += 1; return val }}
p(env.bump())
