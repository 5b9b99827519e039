// Substrings: s.slice(start, end) at moving positions of one string.
local N = 5000000

local s = "the quick brown fox jumps over the lazy dog"
local total = 0
for (local i = 0; i < N; i++) {
    local k = i % 40
    local piece = s.slice(k, k + 3)
    total = (total + piece[0] + piece[2]) % 1000003
}
print("checksum " + total + "\n")
