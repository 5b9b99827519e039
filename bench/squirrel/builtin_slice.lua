-- Substrings: string.sub(s, i, j) at moving positions of one string.
local N = 5000000

local s = "the quick brown fox jumps over the lazy dog"
local total = 0
for i = 0, N - 1 do
  local k = i % 40
  local piece = string.sub(s, k + 1, k + 3)
  total = (total + string.byte(piece, 1) + string.byte(piece, 3)) % 1000003
end
print("checksum " .. total)
