// const and enum: compile-time values, shadowing by locals, the root table through ::.
function p(x) { print(x + "\n") }
const K = 10
const NEG = -5
const NAME = "squirrel"
const F = 1.5
p(K + NEG)
p(NAME)
p(F * 2)
enum Color { red, green = 10, blue, name = "c", half = 0.5, last }
p(Color.red)
p(Color.green)
p(Color.blue)
p(Color.name)
p(Color.half)
p(Color.last)
enum Lines {
  one
  two
}
p(Lines.two)
function usesK() { return K * 2 }
p(usesK())
{ local K = 1; p(K) }
p(K)
::K <- 99
p(::K)
p(K)
p(getconsttable().Color.green)
const K = 11
p(K)
p(compilestring("return K")())
