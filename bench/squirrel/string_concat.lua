-- String building: concatenating literals and integers in a loop, one line of 20 items per round.
local ROUNDS = 300000

local total = 0
local line = ""
for r = 0, ROUNDS - 1 do
  line = ""
  for i = 0, 19 do
    line = line .. "item" .. (r + i) % 1000 .. ","
  end
  total = (total + #line) % 1000003
end
print("checksum " .. total .. " " .. line)
