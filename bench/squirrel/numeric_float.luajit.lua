-- LuaJIT form (math.floor for math.tointeger). Float arithmetic in nested counting loops. Operands are multiples of 1/8 kept small, so every
-- step is exact in 32-bit and 64-bit floats alike (acc stays within 0..1512, in steps of 1/8), so
-- the checksum does not depend on the float width.
local N = 5000

local total = 0
for i = 0, N - 1 do
  local x = (i % 64) * 0.5
  local acc = 0.0
  for j = 0, N - 1 do
    local y = (j % 64) * 0.25
    acc = acc + x * y + (x - y) * 0.5
    if acc > 1000.0 then
      acc = acc - 1000.0
    elseif acc < 0.0 then
      acc = acc + 1000.0
    end
  end
  total = (total + math.floor(acc * 8.0)) % 1000003
end
print("checksum " .. total)
