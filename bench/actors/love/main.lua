-- The peer of SceneFps (bench/actors/manager_bench.cpp): ACTORS kinematic bodies with a 12 x 12 sensor
-- fixture each in a world without gravity, a Lua update per object (bouncing off the screen's edges)
-- before each world step, three quads of one 16 x 16 picture drawn per object, vsync off. Prints
-- "fps <frames per second>" over FRAMES frames after WARMUP, then quits.
local count = tonumber(os.getenv("ACTORS") or "1000")
local frames = tonumber(os.getenv("FRAMES") or "200")
local warmup = 20
local world, image, quad
local objects = {}
local hits = 0
local frame, started = 0, nil

local function Move(body)
  local x, y = body:getPosition()
  local vx, vy = body:getLinearVelocity()
  if x < 8 or x > 1272 then vx = -vx end
  if y < 8 or y > 712 then vy = -vy end
  body:setLinearVelocity(vx, vy)
  return true
end

function love.load()
  love.window.setMode(1280, 720, {vsync = 0})
  world = love.physics.newWorld(0, 0, true)
  world:setCallbacks(function() hits = hits + 1 end)
  local data = love.image.newImageData(16, 16)
  data:mapPixel(function(x, y) return 0.25, 0.75, 1, 1 end)
  image = love.graphics.newImage(data)
  quad = love.graphics.newQuad(0, 0, 16, 16, 16, 16)
  local shape = love.physics.newRectangleShape(12, 12)
  for i = 0, count - 1 do
    local body = love.physics.newBody(world, 8 + (i * 37) % 1264, 8 + (i * 53) % 704, "kinematic")
    love.physics.newFixture(body, shape):setSensor(true)
    -- Our velocities are pixels a frame; a step here is 1/60 s.
    body:setLinearVelocity(((i % 7) - 3 + 0.5) * 60, ((i % 5) - 2 + 0.25) * 60)
    objects[#objects + 1] = body
  end
end

function love.update()
  for i = 1, #objects do Move(objects[i]) end
  world:update(1 / 60)
end

function love.draw()
  for i = 1, #objects do
    local x, y = objects[i]:getPosition()
    love.graphics.draw(image, quad, x - 8, y - 8)
    love.graphics.draw(image, quad, x - 4, y - 4)
    love.graphics.draw(image, quad, x, y)
  end
  frame = frame + 1
  if frame == warmup then started = love.timer.getTime() end
  if frame == warmup + frames then
    print(string.format("fps %.1f", frames / (love.timer.getTime() - started)))
    love.event.quit()
  end
end
