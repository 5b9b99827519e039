// String formatting: format with string, padded integer, hex and fixed-point float fields.
// The float values are multiples of 1/4, exact at any float width.
local ROUNDS = 1500000

local names = ["alpha", "beta", "gamma", "delta"]
local total = 0
local s = ""
for (local i = 0; i < ROUNDS; i++) {
    s = format("%s-%05d:%x|%.2f", names[i % 4], i, i * 31, (i % 100) * 0.25)
    total = (total + s.len()) % 1000003
}
print("checksum " + total + " " + s + "\n")
