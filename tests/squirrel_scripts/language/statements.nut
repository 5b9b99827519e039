// Statement termination: newlines end statements only where a statement can end; an expression
// continues on the next line when that line starts with an operator, `.` or `(`.
function p(x) { print(x + "\n") }
local a = 1
-2
p(a)
local t = {k = 5}
local v = t
.k
p(v)
function f(x) { return x * 2 }
local r = f
(4)
p(r)
local s = "a" +
  "b"
p(s)
local n = 0; n++; n++
p(n)
if (n == 2) p("two"); else p("other");
if (n == 3) p("three")
else p("not three")
function ret() { return
  5 }
p(ret() == null)
;;
p("semicolons")
local arr = [1
  2
  3]
p(arr.len())
local tt = {
  a = 1
  b = 2
}
p(tt.a + tt.b)
local i = 0
do i++
while (i < 3)
p(i)
