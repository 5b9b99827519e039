-- table.sort without a comparer: 200,000 pseudo-random integers, sorted afresh each round.
local ROUNDS = 8
local COUNT = 200000
local HALF = 100000

-- Two small generators combined: every product stays below 2^31.
local s1, s2 = 12345, 6789
local sum = 0
for r = 1, ROUNDS do
  local a = {}
  for i = 1, COUNT do
    s1 = (s1 * 171) % 30269
    s2 = (s2 * 172) % 30307
    a[i] = s1 * 30307 + s2
  end
  table.sort(a)
  sum = (sum + a[1] % 1000 + a[HALF + 1] % 1000 + a[COUNT] % 1000) % 1000003
end
print("checksum " .. sum)
