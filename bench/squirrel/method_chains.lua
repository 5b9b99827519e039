-- Method calls chained on the returned self, and methods found in a base class.
local ROUNDS = 1500000

local Shape = {}
Shape.__index = Shape

function Shape.new(x, y)
  return setmetatable({ x = x, y = y }, Shape)
end

function Shape:move(dx, dy)
  self.x = (self.x + dx) % 4096
  self.y = (self.y + dy) % 4096
  return self
end

function Shape:area()
  return 1
end

function Shape:weight()
  return self:area() * 2 + self.x
end

local Box = setmetatable({}, { __index = Shape })
Box.__index = Box

function Box.new(x, y, w, h)
  local o = Shape.new(x, y)
  o.w = w
  o.h = h
  return setmetatable(o, Box)
end

function Box:area()
  return self.w * self.h
end

function Box:grow(k)
  self.w = (self.w + k) % 100
  return self
end

local s = Shape.new(1, 2)
local b = Box.new(3, 4, 5, 6)
local sum = 0
for r = 0, ROUNDS - 1 do
  s:move(1, 2):move(3, 1)
  b:move(2, 2):grow(r % 4):move(1, 0)
  sum = (sum + b:weight() + s:weight() + b.x) % 1000003
end
print("checksum " .. sum)
