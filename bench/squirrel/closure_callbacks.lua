-- Library-style helpers that call closures for each element (map, filter, reduce, apply), and
-- table and array walks that call a function for each element.
local ROUNDS = 480
local COUNT = 10000

local values = {}
for i = 0, COUNT - 1 do values[#values + 1] = (i * 7919) % 10007 end

local weights = {}
for i = 0, 63 do weights["w" .. i] = i * 3 + 1 end

local function map(arr, f)
  local out = {}
  for i = 1, #arr do out[i] = f(arr[i]) end
  return out
end

local function filter(arr, f)
  local out = {}
  for i = 1, #arr do
    if f(i - 1, arr[i]) then out[#out + 1] = arr[i] end
  end
  return out
end

local function reduce(arr, f)
  local acc = arr[1]
  for i = 2, #arr do acc = f(acc, arr[i]) end
  return acc
end

local function apply(arr, f)
  for i = 1, #arr do arr[i] = f(arr[i]) end
end

local offset = 5
local function each(arr, f)
  for _, v in ipairs(arr) do f(v) end
end

local sum = 0
for r = 0, ROUNDS - 1 do
  local scaled = map(values, function(v) return v * 3 + offset end)
  local odd = filter(scaled, function(i, v) return v % 2 == 1 end)
  local total = reduce(odd, function(acc, v) return (acc + v) % 1000003 end)
  apply(scaled, function(v) return v % 1000 + 1 end)
  local seen = 0
  each(scaled, function(v) seen = (seen + v) % 1000003 end)
  for k, w in pairs(weights) do seen = (seen + w * r) % 1000003 end
  sum = (sum + total + seen + scaled[r + 1]) % 1000003
end
print("checksum " .. sum)
