// Recursion through a local function held as an outer variable, with a ternary-expression body.
local REPEAT = 40

local fib
fib = function(n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2)
}

local tak
tak = function(x, y, z) {
    return y < x ? tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) : z
}

local sum = 0
for (local r = 0; r < REPEAT; r++) {
    sum = sum + fib(27) + tak(12 + r % 3, 6, 0)
}
print("checksum " + sum + "\n")
