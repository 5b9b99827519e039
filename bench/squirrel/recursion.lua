-- Recursion: naive Fibonacci through a global function, called REPEAT times.
local REPEAT = 10

function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local sum = 0
for r = 1, REPEAT do
  sum = sum + fib(30)
end
print("checksum " .. sum)
