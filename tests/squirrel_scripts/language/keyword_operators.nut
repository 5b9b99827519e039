// delete, clone, typeof, in, instanceof and :: root access.
function p(x) { print(x + "\n") }
local t = {a = 1, b = 2}
p(delete t.a)
p("a" in t)
try { delete t.zz } catch (e) { p(e) }
local c = clone t
c.b = 5
p(t.b + "," + c.b)
local arr = [1, [2]]
local arr2 = clone arr
arr2[1].append(3)
p(arr[1].len())
p(typeof null)
p(typeof "s")
p(typeof [])
p(typeof {})
p(typeof p)
p(typeof true)
p(typeof 1.0)
p("b" in t)
p(5 in [1, 2])
class A {}
p(A() instanceof A && true)
p(1 instanceof A)
p(::getroottable() == getroottable())
local key = "b"
p(delete t[key])
p(t.len())
