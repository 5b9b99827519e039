-- String formatting: string.format with string, padded integer, hex and fixed-point float fields.
-- The float values are multiples of 1/4, exact at any float width.
local ROUNDS = 1500000

local names = { "alpha", "beta", "gamma", "delta" }
local total = 0
local s = ""
for i = 0, ROUNDS - 1 do
  s = string.format("%s-%05d:%x|%.2f", names[i % 4 + 1], i, i * 31, (i % 100) * 0.25)
  total = (total + #s) % 1000003
end
print("checksum " .. total .. " " .. s)
