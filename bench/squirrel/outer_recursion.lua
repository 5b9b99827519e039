-- Recursion through a local function held as an upvalue, with a conditional-expression body.
local REPEAT = 40

local fib
fib = function(n)
  return n < 2 and n or fib(n - 1) + fib(n - 2)
end

local tak
tak = function(x, y, z)
  if y < x then return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) end
  return z
end

local sum = 0
for r = 0, REPEAT - 1 do
  sum = sum + fib(27) + tak(12 + r % 3, 6, 0)
end
print("checksum " .. sum)
