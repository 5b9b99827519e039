// array.sort() without a comparer: 200,000 pseudo-random integers, sorted afresh each round.
local ROUNDS = 8
local COUNT = 200000
local HALF = 100000

// Two small generators combined: every product stays below 2^31.
local s1 = 12345, s2 = 6789
local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    local a = array(COUNT)
    for (local i = 0; i < COUNT; i++) {
        s1 = (s1 * 171) % 30269
        s2 = (s2 * 172) % 30307
        a[i] = s1 * 30307 + s2
    }
    a.sort()
    sum = (sum + a[0] % 1000 + a[HALF] % 1000 + a[COUNT - 1] % 1000) % 1000003
}
print("checksum " + sum + "\n")
