-- Members read, written and called through self inside methods, the Lua form of a class whose
-- methods use their fields by bare name.
local ROUNDS = 2000000

local Counter = {}
Counter.__index = Counter

function Counter.new(s)
  return setmetatable({ n = 0, total = 0, stride = s, limit = 1024 }, Counter)
end

function Counter:wrap(v)
  return v % self.limit
end

function Counter:bump(k)
  self.n = self.n + k
  self.n = self:wrap(self.n)
  self.total = (self.total + self.n * self.stride) % 1000003
end

function Counter:value()
  return self.n + self.total
end

local a = Counter.new(3)
local b = Counter.new(7)
local sum = 0
for r = 0, ROUNDS - 1 do
  a:bump(r % 8)
  b:bump(r % 4)
  sum = (sum + a:value() - b:value()) % 1000003
end
print("checksum " .. sum)
