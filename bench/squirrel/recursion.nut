// Recursion: naive Fibonacci through a global function, called REPEAT times.
local REPEAT = 10

function fib(n) {
    if (n < 2) return n
    return fib(n - 1) + fib(n - 2)
}

local sum = 0
for (local r = 0; r < REPEAT; r++) {
    sum = sum + fib(30)
}
print("checksum " + sum + "\n")
