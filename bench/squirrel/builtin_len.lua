-- Length calls on arrays of several sizes: rawlen(a).
local N = 20000000

local arrays = { {}, { 1 }, { 1, 2, 3 }, {} }
for i = 1, 17 do arrays[4][i] = 0 end
local sum = 0
for i = 0, N - 1 do
  local a = arrays[(i % 4) + 1]
  sum = sum + rawlen(a)
end
print("checksum " .. (sum % 1000003))
