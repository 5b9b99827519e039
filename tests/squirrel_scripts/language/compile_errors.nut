// Compile errors reach scripts through compilestring as the bare description.
function p(x) { print(x + "\n") }
local sources = [
  "local a = );",
  "break",
  "local c = 'ab'",
  "local a; a <- 1",
  "x = \"abc",
  "function f(a = 1, b) {}",
  "local a = 1 local b = 2",
  "const K = null",
  "local t = {}\nlocal x = t\n[1]",
  "enum E { a }\nreturn E",
]
foreach (src in sources) {
  try { compilestring(src); p("compiled") } catch (e) { p(e) }
}
p(compilestring("return 6 * 7")())
