-- The peer scene: SPRITES sprites of SIZE pixels from one texture, each moved by frame and drawn with
-- love.graphics.draw, vsync off. Prints "fps <frames per second>" over FRAMES frames after WARMUP, then quits.
local count = tonumber(os.getenv("SPRITES") or "10000")
local size = tonumber(os.getenv("SIZE") or "3")
local frames = tonumber(os.getenv("FRAMES") or "200")
local warmup = 20
local image, xs, ys
local frame, started = 0, nil

function love.load()
  local data = love.image.newImageData(4, 4)
  data:mapPixel(function() return 0.25, 0.75, 1, 1 end)
  image = love.graphics.newImage(data)
  xs, ys = {}, {}
  for i = 1, count do
    xs[i] = (i * 37) % 1270
    ys[i] = (i * 53) % 710
  end
end

function love.draw()
  local scale = size / 4
  for i = 1, count do
    love.graphics.draw(image, xs[i], ys[i], 0, scale, scale)
  end
  frame = frame + 1
  if frame == warmup then started = love.timer.getTime() end
  if frame == warmup + frames then
    print(string.format("fps %.1f", frames / (love.timer.getTime() - started)))
    love.event.quit()
  end
end
