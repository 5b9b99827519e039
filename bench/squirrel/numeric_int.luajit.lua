-- LuaJIT form (bit library for the operators Lua 5.1 lacks). Integer arithmetic in nested counting loops. Every intermediate stays below 2^31, so 32-bit and
-- 64-bit integers give the same result.
local N = 6000

local sum = 0
for i = 0, N - 1 do
  for j = 0, N - 1 do
    sum = (sum + i * j + bit.bxor(i, j) - bit.rshift(j, 1)) % 1000003
  end
end
print("checksum " .. sum)
