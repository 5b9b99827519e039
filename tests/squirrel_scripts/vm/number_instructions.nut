// Arithmetic, comparison and loop instructions on every mix of operand types. Operands sit in
// locals so each line runs the instruction itself; results carry their type, so a result in the
// wrong representation shows up as well as a wrong value.
function show(v) { return v + ":" + typeof v }

// + - * / % for integer, mixed and float pairs, with 32-bit wrap-around.
foreach (pair in [[7, 2], [7, 2.0], [7.5, 2], [-7.5, 2.5], [2147483647, 1], [-2147483648, -1], [-7, 2]]) {
  local x = pair[0], y = pair[1]
  print(show(x + y) + " " + show(x - y) + " " + show(x * y) + " " + show(x / y) + " " + show(x % y) + "\n")
}

// The destination register may hold a counted value that the result replaces.
local slot = "text"
local seven = 7
slot = seven * 3
print(show(slot) + "\n")
slot = [1]
slot = seven / 2.0
print(show(slot) + "\n")

// Division by an integer zero raises; by a float zero it gives infinity.
local zero = 0, fzero = 0.0
foreach (f in [@() 5 / zero, @() 5 % zero, @() 5.0 / zero, @() -5 / fzero]) {
  try { print(show(f()) + "\n") } catch (e) { print(e + "\n") }
}

// Shift counts are taken modulo 32.
local one = 1, minus16 = -16, n32 = 32, n33 = 33, neg = -1, n28 = 28
print((one << n32) + " " + (one << n33) + " " + (one << neg) + " " + (minus16 >> n32) + " " +
      (minus16 >> 2) + " " + (minus16 >>> n28) + " " + (minus16 >>> neg) + "\n")
foreach (f in [@(a, b) a & b, @(a, b) a << b, @(a, b) a >>> b]) {
  try { print(f(1, 2.0) + "\n") } catch (e) { print(e + "\n") }
}

// Each relation as a value and as a branch, for integer, mixed, float and string pairs; -0.0 and
// NaN are ordered as the three-way comparison orders them (equal only for identical bits).
local nan = fzero / fzero
function relations(x, y) {
  local branches = ""
  if (x < y) { branches += "T" } else { branches += "F" }
  if (x <= y) { branches += "T" } else { branches += "F" }
  if (x > y) { branches += "T" } else { branches += "F" }
  if (x >= y) { branches += "T" } else { branches += "F" }
  local values = x < y
  local le = x <= y, gt = x > y, ge = x >= y
  return values + "," + le + "," + gt + "," + ge + " " + branches
}
foreach (pair in [[1, 2], [2, 2], [2, 1], [1, 1.5], [2.0, 2], [1.5, 2.5], [2.5, 2.5], [-0.0, 0.0],
                   [nan, 1], [1, nan], [nan, nan], ["a", "b"]]) {
  print(relations(pair[0], pair[1]) + "\n")
}

// Loops that test at the bottom branch when the relation holds.
local d = 0, f = 0.5, str = "a"
do { d++ } while (d < 3)
do { f += 1 } while (f <= 2)
do { str += "a" } while (str < "aaa")
print(d + " " + f + " " + str + "\n")
do { d++ } while (d < 5)
do { f += 1 } while (f < 5)
print(d + " " + f + "\n")

// Relations against a small integer constant.
function against_three(x) {
  local r = ""
  if (x < 3) { r += "T" } else { r += "F" }
  if (x <= 3) { r += "T" } else { r += "F" }
  if (x > 3) { r += "T" } else { r += "F" }
  if (x >= 3) { r += "T" } else { r += "F" }
  if (x > -5) { r += "T" } else { r += "F" }
  return r
}
foreach (x in [2, 3, 4, 2.5, 3.0, -6, "s"]) {
  try { print(against_three(x) + "\n") } catch (e) { print(e + "\n") }
}

// Instances: arithmetic and comparisons go to the left operand's metamethods, in branches and
// loop steps too.
class Num {
  v = 0
  constructor(x) { v = x }
  function _add(o) { return Num(v + (o instanceof Num ? o.v : o)) }
  function _sub(o) { return Num(v - (o instanceof Num ? o.v : o)) }
  function _mul(o) { return Num(v * o) }
  function _div(o) { return Num(v / o) }
  function _modulo(o) { return Num(v % o) }
  function _cmp(o) { local w = o instanceof Num ? o.v : o; return v < w ? -1 : (v > w ? 1 : 0) }
  function _tostring() { return "Num(" + v + ")" }
}
local a = Num(7), b = Num(2)
print((a + b) + " " + (a - 1) + " " + (a * 3) + " " + (a / 2) + " " + (a % 4) + " " + relations(a, b) + "\n")
local steps = ""
for (local n = Num(0); n < Num(3); n++) steps += n + " "
print(steps + "\n")
try { local r = 1 + a } catch (e) { print(e + "\n") }

// Counting loops: each relation, both step signs, a float counter, a float bound, a counter that
// wraps past the largest integer, and a counter that is not a number.
local out = ""
for (local i = 0; i < 3; i++) out += i
out += "|"
for (local i = 0; i <= 4; i += 2) out += i
out += "|"
for (local i = 3; i > 0; i--) out += i
out += "|"
for (local i = 3; i >= 0; i -= 2) out += i
out += "|"
for (local x = 0.5; x < 3; x++) out += x + ";"
out += "|"
for (local i = 0; i < 2.5; i++) out += i
out += "|"
for (local i = 2147483645; i > 0; i++) out += i + ";"
print(out + "\n")
local count = 0
try {
  for (local i = 0; i < 3; i++) { count++; if (count == 2) i = null }
} catch (e) { print(count + " " + e + "\n") }

// Increments on a string and on null.
local s = "a"
s++
print(s + "\n")
local nothing = null
try { nothing++ } catch (e) { print(e + "\n") }
