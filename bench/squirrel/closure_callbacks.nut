// Natives that call back into script closures: map, filter, reduce, apply, and table and array
// walks that call a function for each element.
local ROUNDS = 480
local COUNT = 10000

local values = []
for (local i = 0; i < COUNT; i++) values.append((i * 7919) % 10007)

local weights = {}
for (local i = 0; i < 64; i++) weights["w" + i] <- i * 3 + 1

local offset = 5
local function each(arr, f) {
    foreach (v in arr) f(v)
}

local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    local scaled = values.map(function(v) { return v * 3 + offset })
    local odd = scaled.filter(@(i, v) v % 2 == 1)
    local total = odd.reduce(@(acc, v) (acc + v) % 1000003)
    scaled.apply(@(v) v % 1000 + 1)
    local seen = 0
    each(scaled, function(v) { seen = (seen + v) % 1000003 })
    foreach (k, w in weights) seen = (seen + w * r) % 1000003
    sum = (sum + total + seen + scaled[r]) % 1000003
}
print("checksum " + sum + "\n")
