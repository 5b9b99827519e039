-- table.sort with a comparer: records ordered by a field, highest first.
local ROUNDS = 2
local COUNT = 100000
local HALF = 50000

local s1, s2 = 777, 4242
local sum = 0
for r = 1, ROUNDS do
  local a = {}
  for i = 0, COUNT - 1 do
    s1 = (s1 * 171) % 30269
    s2 = (s2 * 172) % 30307
    a[#a + 1] = { id = i, score = (s1 * 30307 + s2) % 65536 }
  end
  table.sort(a, function(x, y)
    if x.score ~= y.score then return x.score > y.score end
    return x.id < y.id
  end)
  sum = (sum + a[1].id + a[HALF + 1].id * 3 + a[COUNT].id * 7) % 1000003
end
print("checksum " .. sum)
