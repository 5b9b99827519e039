-- Method calls on objects: a metatable-based class with fields, methods taking arguments, and a
-- method that calls another method on self.
local ROUNDS = 3000000

local Particle = {}
Particle.__index = Particle

function Particle.new(x, y, vx, vy)
  return setmetatable({ x = x, y = y, vx = vx, vy = vy }, Particle)
end

function Particle:step()
  self.x = (self.x + self.vx) % 1024
  self.y = (self.y + self.vy) % 1024
end

function Particle:position()
  return self.x * 1024 + self.y
end

function Particle:distance(other)
  local dx = self.x - other.x
  local dy = self.y - other.y
  return dx * dx + dy * dy
end

function Particle:advance(other)
  self:step()
  return self:distance(other) % 4096
end

local a = Particle.new(1, 2, 3, 5)
local b = Particle.new(100, 200, 7, 1)
local sum = 0
for r = 1, ROUNDS do
  b:step()
  sum = (sum + a:advance(b) + b:position()) % 1000003
end
print("checksum " .. sum)
