-- Arrays: element reads and writes in index loops, iteration over elements, and appending.
local ROUNDS = 2000
local SIZE = 10000

local a = {}
for i = 0, SIZE - 1 do
  a[i + 1] = i * 7 % 1000
end

local sum = 0
for r = 1, ROUNDS do
  for i = 2, SIZE do
    a[i] = (a[i] + a[i - 1]) % 1000
  end
  for _, v in ipairs(a) do
    sum = sum + v
  end
  local b = {}
  for i = 1, 1000 do
    b[#b + 1] = a[i]
  end
  -- b holds a copy of a's first elements, so the pair (index, value) reads the same element twice
  for i, v in ipairs(b) do
    sum = sum + v * a[i]
  end
  sum = sum % 1000003
end
print("checksum " .. sum)
