// Arrays: element reads and writes in index loops, iteration over elements, and appending.
local ROUNDS = 2000
local SIZE = 10000

local a = array(SIZE, 0)
for (local i = 0; i < SIZE; i++) {
    a[i] = i * 7 % 1000
}

local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    for (local i = 1; i < SIZE; i++) {
        a[i] = (a[i] + a[i - 1]) % 1000
    }
    foreach (v in a) {
        sum = sum + v
    }
    local b = []
    for (local i = 0; i < 1000; i++) {
        b.append(a[i])
    }
    // b holds a copy of a's first elements, so the pair (index, value) reads the same element twice
    foreach (i, v in b) {
        sum = sum + v * a[i]
    }
    sum = sum % 1000003
}
print("checksum " + sum + "\n")
