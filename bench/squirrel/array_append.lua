-- Appending: a[#a + 1] = x to fresh tables of 1000 elements.
local ROUNDS = 30000

local sum = 0
for r = 0, ROUNDS - 1 do
  local a = {}
  for i = 0, 999 do
    a[#a + 1] = i + r
  end
  sum = (sum + a[r % 1000 + 1] + #a) % 1000003
end
print("checksum " .. sum)
