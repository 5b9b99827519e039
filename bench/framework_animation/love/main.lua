-- The peer of AnimatedObjectsFps: OBJECTS objects of 3 sprites each, 16 x 16 pixels from cells of one
-- 64 x 64 sheet, the cell changing every 4 frames (4 cells in a loop), each object scattered over the
-- screen and moving one pixel a frame, one love.graphics.draw a sprite, vsync off. Prints
-- "fps <frames per second>" over FRAMES frames after WARMUP, then quits.
local count = tonumber(os.getenv("OBJECTS") or "1000")
local frames = tonumber(os.getenv("FRAMES") or "200")
local warmup = 20
local layers = 3
local image, quads
local frame, started = 0, nil

function love.load()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  image = love.graphics.newImage(data)
  quads = {}
  for cell = 0, 3 do
    quads[cell] = love.graphics.newQuad(cell * 16, 0, 16, 16, 64, 64)
  end
end

function love.draw()
  local quad = quads[math.floor(frame / 4) % 4]
  for i = 0, count - 1 do
    local x = (i * 37 + frame) % 1270
    local y = (i * 53 + frame) % 710
    for layer = 1, layers do
      love.graphics.draw(image, quad, x, y)
    end
  end
  frame = frame + 1
  if frame == warmup then started = love.timer.getTime() end
  if frame == warmup + frames then
    print(string.format("fps %.1f", frames / (love.timer.getTime() - started)))
    love.event.quit()
  end
end
