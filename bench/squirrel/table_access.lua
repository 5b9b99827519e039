-- Tables with string keys: field access by constant names, access by keys held in variables,
-- inserting and deleting keys, and iteration over all pairs.
local ROUNDS = 150000
local KEYS = 64

local keys = {}
for i = 0, KEYS - 1 do
  keys[#keys + 1] = "key" .. i
end
local t = {}
for i = 1, KEYS do
  t[keys[i]] = i - 1
end
local record = { hp = 100, mp = 50, x = 0, y = 0 }

local sum = 0
for r = 0, ROUNDS - 1 do
  -- constant keys
  record.x = (record.x + record.hp) % 1000
  record.y = (record.y + record.mp + record.x) % 1000
  -- keys in variables
  for i = 1, KEYS do
    local k = keys[i]
    t[k] = (t[k] + r) % 1000
  end
  -- insertion and deletion
  local scratch = {}
  for i = 1, 16 do
    local k = keys[i]
    scratch[k] = t[k]
  end
  for i = 1, 16, 2 do
    scratch[keys[i]] = nil
  end
  -- iteration
  for k, v in pairs(t) do
    sum = sum + v
  end
  for k, v in pairs(scratch) do
    sum = sum + v
  end
  sum = (sum + record.x + record.y) % 1000003
end
print("checksum " .. sum)
