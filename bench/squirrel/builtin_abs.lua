-- Root built-in calls: math.abs on integers of both signs, through the math table.
local N = 10000000

local sum = 0
for i = 0, N - 1 do
  sum = (sum + math.abs(i % 2001 - 1000)) % 1000003
end
print("checksum " .. sum)
