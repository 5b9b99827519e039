// Tables with string keys: field access by constant names, access by keys held in variables,
// inserting and deleting keys, and iteration over all pairs.
local ROUNDS = 150000
local KEYS = 64

local keys = []
for (local i = 0; i < KEYS; i++) {
    keys.append("key" + i)
}
local t = {}
for (local i = 0; i < KEYS; i++) {
    t[keys[i]] <- i
}
local record = { hp = 100, mp = 50, x = 0, y = 0 }

local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    // constant keys
    record.x = (record.x + record.hp) % 1000
    record.y = (record.y + record.mp + record.x) % 1000
    // keys in variables
    for (local i = 0; i < KEYS; i++) {
        local k = keys[i]
        t[k] = (t[k] + r) % 1000
    }
    // insertion and deletion
    local scratch = {}
    for (local i = 0; i < 16; i++) {
        local k = keys[i]
        scratch[k] <- t[k]
    }
    for (local i = 0; i < 16; i += 2) {
        delete scratch[keys[i]]
    }
    // iteration
    foreach (k, v in t) {
        sum = sum + v
    }
    foreach (k, v in scratch) {
        sum = sum + v
    }
    sum = (sum + record.x + record.y) % 1000003
}
print("checksum " + sum + "\n")
