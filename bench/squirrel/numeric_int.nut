// Integer arithmetic in nested counting loops. Every intermediate stays below 2^31, so 32-bit and
// 64-bit integers give the same result.
local N = 6000

local sum = 0
for (local i = 0; i < N; i++) {
    for (local j = 0; j < N; j++) {
        sum = (sum + i * j + (i ^ j) - (j >> 1)) % 1000003
    }
}
print("checksum " + sum + "\n")
