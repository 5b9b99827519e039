// array.sort(f) with a script comparer: records ordered by a field, highest first.
local ROUNDS = 2
local COUNT = 100000
local HALF = 50000

local s1 = 777, s2 = 4242
local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    local a = []
    for (local i = 0; i < COUNT; i++) {
        s1 = (s1 * 171) % 30269
        s2 = (s2 * 172) % 30307
        a.append({id = i, score = (s1 * 30307 + s2) % 65536})
    }
    a.sort(function(x, y) {
        if (x.score != y.score) return y.score <=> x.score
        return x.id <=> y.id
    })
    sum = (sum + a[0].id + a[HALF].id * 3 + a[COUNT - 1].id * 7) % 1000003
}
print("checksum " + sum + "\n")
