-- type() of values of several kinds, compared against a name.
local N = 16000000

local values = { 1, "s", 2.5, {}, {}, false, true, 3 }
local count = 0
for i = 0, N - 1 do
  if type(values[(i % 8) + 1]) == "string" then count = count + 1 end
end
print("checksum " .. count)
